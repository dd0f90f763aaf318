// Argument binding of user functions and the run-time check of their type
// annotations.
#pragma once

#include "starlark/eval/runtime.h"

namespace starlark {

// Fills the parameter slots of `f` (in slot order) from the call's arguments;
// fails on a count, keyword or annotated-type mismatch.
void bind_arguments(Thread& t, FunctionObj* f, Value* slots, const Value* pos, size_t npos,
                    const NamedArg* named, size_t nnamed);

void check_return_type(Thread& t, FunctionObj* f, Value result);

}  // namespace starlark

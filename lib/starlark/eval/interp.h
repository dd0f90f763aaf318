// The tree-walking evaluator over a resolved syntax tree. Frames hold their
// slots on the C++ stack; captured variables live in CellObj boxes. Errors
// are EvalError exceptions that pick up their source span at the innermost
// node and a traceback entry at each call site they leave.
#pragma once

#include "starlark/eval/runtime.h"
#include "starlark/syntax/ast.h"

namespace starlark {

// Runs the module's top-level statements; returns the value of the last
// top-level statement (None unless it is an expression statement).
Value exec_module(Thread& t, ModuleEnv& env);

// Calls a user-defined function.
Value call_function(Thread& t, FunctionObj* fn, const Value* pos, size_t npos,
                    const NamedArg* named, size_t nnamed);

// Creates a closure for a def or lambda.
Value make_function(Thread& t, const syntax::Function* fn, ModuleEnv* env,
                    std::vector<Value> defaults, std::vector<CellObj*> free);

}  // namespace starlark

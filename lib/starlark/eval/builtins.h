// The standard global functions and helpers they share with the methods.
#pragma once

#include <vector>

#include "starlark/eval/runtime.h"

namespace starlark {

// The standard builtins, built once for the process.
const std::vector<const Builtin*>& universe();
const Builtin* range_builtin();

// Stable sort by `key` (Unbound or None: the values themselves).
void sort_values(Thread& t, std::vector<Value>& items, Value key, bool reverse);
// dict(pairs, **kwargs) semantics into an existing dict; a.v[0] is `pairs`.
void dict_update(Thread& t, Value d, Args& a, const char* fn);

}  // namespace starlark

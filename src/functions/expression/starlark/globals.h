// The kit's Starlark global environment: the interpreter's standard builtins
// with the kit's own `sum`, `abs`, `float` and `round` put over them. Built
// once, on first use, then frozen and shared by every evaluation.
#pragma once

#include "starlark/starlark.h"

namespace kestrune::functions::expression::starlark {

// Read access to the process-wide environment; the first access builds it
// (thread-safe), later ones return the same frozen object.
struct LazyGlobals {
  const ::starlark::Globals& get() const;
  const ::starlark::Globals& operator*() const { return get(); }
  const ::starlark::Globals* operator->() const { return &get(); }
};

inline constexpr LazyGlobals STARLARK_GLOBALS{};

// A float taken unchanged, or an int taken as its nearest double (infinite
// beyond the double range); a bool is never numeric. The builtins and the
// conversions of values share this test.
bool numeric_value(::starlark::Value v, double* out);

// Adds the four custom builtins to an environment under construction,
// replacing same-named entries, and sets its documentation text.
void register_custom_functions(::starlark::Globals& builder);

}  // namespace kestrune::functions::expression::starlark

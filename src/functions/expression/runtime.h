// The kit's process-wide JMESPath runtime: the engine's standard functions
// plus add, subtract, multiply, divide, mod, zip_map and l1_normalize.
//
// Invariants: the runtime is built once, on first use, under the language's
// thread-safe static initialisation, and only read afterwards, so searches
// on any thread share it without locking. The seven functions compute in
// double precision and always return floating-point numbers.
#pragma once

#include <string_view>

#include "jmespath/runtime.h"
#include "jmespath/value.h"

namespace kestrune::functions::expression {

// Access to the runtime: `JMESPATH_RUNTIME->compile(text)`.
struct JmespathRuntimeHandle {
  const jmespath::Runtime& operator*() const;
  const jmespath::Runtime* operator->() const { return &**this; }
};
inline constexpr JmespathRuntimeHandle JMESPATH_RUNTIME{};

// Compiles `expression` against the runtime and searches `root` with it;
// throws jmespath::Error (parse or runtime) on failure.
jmespath::Value search(std::string_view expression, const jmespath::Value& root);

}  // namespace kestrune::functions::expression

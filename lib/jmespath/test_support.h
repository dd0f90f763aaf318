// Shared by the engine's tests: run an expression against a JSON document and
// render the outcome as compact JSON, or as "!" and the error reason.
#pragma once

#include <string>

#include "jmespath/json.h"
#include "jmespath/runtime.h"

namespace jmespath::testing {

inline const Runtime& standard_runtime() {
  static const Runtime* runtime = [] {
    auto* r = new Runtime();
    r->register_standard_functions();
    return r;
  }();
  return *runtime;
}

inline std::string outcome(const Runtime& runtime, const std::string& expression,
                           const std::string& document = "null") {
  try {
    return to_json(runtime.compile(expression).search(parse_json(document)));
  } catch (const Error& e) {
    return "!" + e.reason();
  }
}

inline std::string outcome(const std::string& expression, const std::string& document = "null") {
  return outcome(standard_runtime(), expression, document);
}

}  // namespace jmespath::testing

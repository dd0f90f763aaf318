// The result of a function execution: {"output": <task output>}. An execution
// chunk without one converts to the error form holding null.
#pragma once

#include <string_view>
#include <tuple>

#include "functions/expression/params.h"
#include "serde/record.h"

namespace kestrune::functions::executions::response {

struct Output {
  expression::TaskOutputOwned output;
  static constexpr std::string_view kName = "Output";
  static constexpr auto fields() { return std::tuple(serde::field<&Output::output>("output")); }
  bool operator==(const Output&) const = default;

  static Output null_error() { return {{expression::TaskOutputError{serde::Value::null()}}}; }
};

}  // namespace kestrune::functions::executions::response

// Function definitions and the operations that compile one for an input.
//
// A definition is the remote form (with description and input schema, and for
// a vector function its output length, input split and input merge) or the
// inline form (tasks only, and optional split and merge for a vector function),
// each tagged by `type`. Reading tries the remote form first; since undeclared
// keys are ignored, a mapping that fails only in a remote-only field reads as
// inline. A definition is always a mapping: no variant has a list form.
// Definitions are read and copied, never written.
//
// The compile operations consume the definition. An operation that does not
// apply to the function (an output length of a scalar or inline function, a
// split of a function without one) gives an absent result, never an error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "functions/expression/error.h"
#include "functions/expression/expression.h"
#include "functions/expression/input_schema.h"
#include "functions/expression/input_value.h"
#include "functions/task.h"
#include "serde/record.h"

namespace kestrune::functions::function {

using expression::Expression;
using expression::InputSchema;
using expression::InputValue;
using expression::Result;
using task::CompiledTask;
using task::TaskExpression;

struct RemoteScalarFunction {
  std::string description;
  InputSchema input_schema;
  std::vector<TaskExpression> tasks;
  static constexpr std::string_view kName = "RemoteFunction::Scalar";
  static constexpr bool kVariant = true;
  static constexpr bool kMapOnly = true;
  static constexpr auto fields() {
    using T = RemoteScalarFunction;
    return std::tuple(serde::field<&T::description>("description"),
                      serde::field<&T::input_schema>("input_schema"),
                      serde::field<&T::tasks>("tasks"));
  }
  bool operator==(const RemoteScalarFunction&) const = default;
};

struct RemoteVectorFunction {
  std::string description;
  InputSchema input_schema;
  std::vector<TaskExpression> tasks;
  Expression output_length;  // a count
  Expression input_split;    // a list of inputs
  Expression input_merge;    // one input
  static constexpr std::string_view kName = "RemoteFunction::Vector";
  static constexpr bool kVariant = true;
  static constexpr bool kMapOnly = true;
  static constexpr auto fields() {
    using T = RemoteVectorFunction;
    return std::tuple(
        serde::field<&T::description>("description"),
        serde::field<&T::input_schema>("input_schema"), serde::field<&T::tasks>("tasks"),
        serde::field<&T::output_length>("output_length"),
        serde::field<&T::input_split>("input_split"), serde::field<&T::input_merge>("input_merge"));
  }
  bool operator==(const RemoteVectorFunction&) const = default;
};

struct RemoteFunction {
  std::variant<RemoteScalarFunction, RemoteVectorFunction> value;
  static constexpr auto union_info() {
    return serde::tagged<2>("RemoteFunction", "type", {"scalar.function", "vector.function"});
  }
  bool operator==(const RemoteFunction&) const = default;
};

struct InlineScalarFunction {
  std::vector<TaskExpression> tasks;
  static constexpr std::string_view kName = "InlineFunction::Scalar";
  static constexpr bool kVariant = true;
  static constexpr bool kMapOnly = true;
  static constexpr auto fields() {
    return std::tuple(serde::field<&InlineScalarFunction::tasks>("tasks"));
  }
  bool operator==(const InlineScalarFunction&) const = default;
};

struct InlineVectorFunction {
  std::vector<TaskExpression> tasks;
  std::optional<Expression> input_split;
  std::optional<Expression> input_merge;
  static constexpr std::string_view kName = "InlineFunction::Vector";
  static constexpr bool kVariant = true;
  static constexpr bool kMapOnly = true;
  static constexpr auto fields() {
    using T = InlineVectorFunction;
    return std::tuple(serde::field<&T::tasks>("tasks"),
                      serde::field<&T::input_split>("input_split"),
                      serde::field<&T::input_merge>("input_merge"));
  }
  bool operator==(const InlineVectorFunction&) const = default;
};

struct InlineFunction {
  std::variant<InlineScalarFunction, InlineVectorFunction> value;
  static constexpr auto union_info() {
    return serde::tagged<2>("InlineFunction", "type", {"scalar.function", "vector.function"});
  }
  bool operator==(const InlineFunction&) const = default;
};

struct Function {
  std::variant<RemoteFunction, InlineFunction> value;
  static constexpr auto union_info() {
    return serde::untagged<2>("Function", {"Remote", "Inline"});
  }
  bool operator==(const Function&) const = default;

  // One entry per task template, in order: absent for a skipped template, one
  // task, or the copies of a mapped template.
  Result<std::vector<std::optional<CompiledTask>>> compile_tasks(const InputValue& input) &&;
  // Whether the input satisfies a remote function's schema; absent for inline ones.
  std::optional<bool> validate_input(const InputValue& input) const;
  Result<std::optional<uint64_t>> compile_output_length(const InputValue& input) &&;
  Result<std::optional<std::vector<InputValue>>> compile_input_split(const InputValue& input) &&;
  // `input` is the array of sub-inputs to merge.
  Result<std::optional<InputValue>> compile_input_merge(const InputValue& input) &&;

  const std::vector<TaskExpression>& tasks() const;
};

}  // namespace kestrune::functions::function

// Task templates of a function definition and the tasks compiled from them.
//
// A template is one unit of work whose input-dependent parts are expressions:
// a call of a remote scalar or vector function (named by a remote path whose
// keys stand among the template's own), a vector completion, or a call of a
// placeholder function described by its schema. Compiling a template for one
// input evaluates its `input` (function and placeholder kinds) and moves
// `output` (and a placeholder's schema and expressions) over unevaluated;
// `skip` and `map` are the caller's (function.h) and are dropped.
//
// Invariant: a compiled task owns everything it holds and shares nothing with
// its template, so one template can be copied and compiled once per map index.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "agent/completions/message/message.h"
#include "agent/completions/message/message_expression.h"
#include "functions/expression/error.h"
#include "functions/expression/expression.h"
#include "functions/expression/input_schema.h"
#include "functions/expression/input_value.h"
#include "functions/expression/input_value_expression.h"
#include "functions/expression/params.h"
#include "remote.h"
#include "serde/record.h"

namespace kestrune::functions::task {

using expression::Expression;
using expression::InputSchema;
using expression::InputValue;
using expression::InputValueExpression;
using expression::Params;
using expression::Result;
using expression::WithExpression;

// ---- Templates ----

// A call of a function published elsewhere; the scalar and vector kinds share it.
template <serde::FixedString Name>
struct FunctionTaskExpression {
  remote::RemotePath path;  // its keys stand among the template's own; read last
  std::optional<Expression> skip;
  std::optional<Expression> map;
  WithExpression<InputValueExpression> input;
  Expression output;
  static constexpr std::string_view kName = Name.view();
  static constexpr bool kVariant = true;
  static constexpr auto fields() {
    return std::tuple(serde::field<&FunctionTaskExpression::path>("remote", serde::kFlatten),
                      serde::field<&FunctionTaskExpression::skip>("skip"),
                      serde::field<&FunctionTaskExpression::map>("map"),
                      serde::field<&FunctionTaskExpression::input>("input"),
                      serde::field<&FunctionTaskExpression::output>("output"));
  }
  bool operator==(const FunctionTaskExpression&) const = default;
};

using ScalarFunctionTaskExpression = FunctionTaskExpression<"TaskExpression::ScalarFunction">;
using VectorFunctionTaskExpression = FunctionTaskExpression<"TaskExpression::VectorFunction">;

using MessageExpressions =
    std::vector<WithExpression<agent::completions::message::MessageExpression>>;
using ContentExpressions =
    std::vector<WithExpression<agent::completions::message::RichContentExpression>>;

// A prompt and the candidate responses to rank. Each list is one expression
// for the whole list or a literal list whose elements are templates or
// expressions that give zero, one or several of them.
struct VectorCompletionTaskExpression {
  std::optional<Expression> skip;
  std::optional<Expression> map;
  WithExpression<MessageExpressions> messages;
  WithExpression<ContentExpressions> responses;
  Expression output;
  static constexpr std::string_view kName = "TaskExpression::VectorCompletion";
  static constexpr bool kVariant = true;
  static constexpr auto fields() {
    using T = VectorCompletionTaskExpression;
    return std::tuple(serde::field<&T::skip>("skip"), serde::field<&T::map>("map"),
                      serde::field<&T::messages>("messages"),
                      serde::field<&T::responses>("responses"), serde::field<&T::output>("output"));
  }
  bool operator==(const VectorCompletionTaskExpression&) const = default;
};

struct PlaceholderScalarFunctionTaskExpression {
  InputSchema input_schema;
  std::optional<Expression> skip;
  std::optional<Expression> map;
  WithExpression<InputValueExpression> input;
  Expression output;
  static constexpr std::string_view kName = "TaskExpression::PlaceholderScalarFunction";
  static constexpr bool kVariant = true;
  static constexpr auto fields() {
    using T = PlaceholderScalarFunctionTaskExpression;
    return std::tuple(serde::field<&T::input_schema>("input_schema"),
                      serde::field<&T::skip>("skip"), serde::field<&T::map>("map"),
                      serde::field<&T::input>("input"), serde::field<&T::output>("output"));
  }
  bool operator==(const PlaceholderScalarFunctionTaskExpression&) const = default;
};

struct PlaceholderVectorFunctionTaskExpression {
  InputSchema input_schema;
  Expression output_length;
  Expression input_split;
  Expression input_merge;
  std::optional<Expression> skip;
  std::optional<Expression> map;
  WithExpression<InputValueExpression> input;
  Expression output;
  static constexpr std::string_view kName = "TaskExpression::PlaceholderVectorFunction";
  static constexpr bool kVariant = true;
  static constexpr auto fields() {
    using T = PlaceholderVectorFunctionTaskExpression;
    return std::tuple(serde::field<&T::input_schema>("input_schema"),
                      serde::field<&T::output_length>("output_length"),
                      serde::field<&T::input_split>("input_split"),
                      serde::field<&T::input_merge>("input_merge"), serde::field<&T::skip>("skip"),
                      serde::field<&T::map>("map"), serde::field<&T::input>("input"),
                      serde::field<&T::output>("output"));
  }
  bool operator==(const PlaceholderVectorFunctionTaskExpression&) const = default;
};

struct Task;

struct TaskExpression {
  std::variant<ScalarFunctionTaskExpression, VectorFunctionTaskExpression,
               VectorCompletionTaskExpression, PlaceholderScalarFunctionTaskExpression,
               PlaceholderVectorFunctionTaskExpression>
      value;
  static constexpr auto union_info() {
    return serde::tagged<5>("TaskExpression", "type",
                            {"scalar.function", "vector.function", "vector.completion",
                             "placeholder.scalar.function", "placeholder.vector.function"});
  }
  bool operator==(const TaskExpression&) const = default;

  const std::optional<Expression>& skip() const;
  const std::optional<Expression>& map() const;
  // The task for one input (and map index); consumes the template.
  Result<Task> compile(const Params& params) &&;
};

// ---- Compiled tasks ----

template <serde::FixedString Name>
struct FunctionTask {
  remote::RemotePath path;
  InputValue input;
  Expression output;
  static constexpr std::string_view kName = Name.view();
  static constexpr bool kVariant = true;
  static constexpr auto fields() {
    return std::tuple(serde::field<&FunctionTask::path>("remote", serde::kFlatten),
                      serde::field<&FunctionTask::input>("input"),
                      serde::field<&FunctionTask::output>("output"));
  }
  bool operator==(const FunctionTask&) const = default;
};

using ScalarFunctionTask = FunctionTask<"Task::ScalarFunction">;
using VectorFunctionTask = FunctionTask<"Task::VectorFunction">;

// A prompt and the candidate responses to rank. Its compact JSON (no `type`)
// is what the quality checks compare across inputs.
struct VectorCompletionTask {
  std::vector<agent::completions::message::Message> messages;
  std::vector<agent::completions::message::RichContent> responses;
  Expression output;
  static constexpr std::string_view kName = "Task::VectorCompletion";
  static constexpr bool kVariant = true;
  static constexpr auto fields() {
    return std::tuple(serde::field<&VectorCompletionTask::messages>("messages"),
                      serde::field<&VectorCompletionTask::responses>("responses"),
                      serde::field<&VectorCompletionTask::output>("output"));
  }
  bool operator==(const VectorCompletionTask&) const = default;
};

struct PlaceholderScalarFunctionTask {
  InputSchema input_schema;
  InputValue input;
  Expression output;
  static constexpr std::string_view kName = "Task::PlaceholderScalarFunction";
  static constexpr bool kVariant = true;
  static constexpr auto fields() {
    using T = PlaceholderScalarFunctionTask;
    return std::tuple(serde::field<&T::input_schema>("input_schema"),
                      serde::field<&T::input>("input"), serde::field<&T::output>("output"));
  }
  bool operator==(const PlaceholderScalarFunctionTask&) const = default;
};

struct PlaceholderVectorFunctionTask {
  InputSchema input_schema;
  Expression output_length;
  Expression input_split;
  Expression input_merge;
  InputValue input;
  Expression output;
  static constexpr std::string_view kName = "Task::PlaceholderVectorFunction";
  static constexpr bool kVariant = true;
  static constexpr auto fields() {
    using T = PlaceholderVectorFunctionTask;
    return std::tuple(serde::field<&T::input_schema>("input_schema"),
                      serde::field<&T::output_length>("output_length"),
                      serde::field<&T::input_split>("input_split"),
                      serde::field<&T::input_merge>("input_merge"),
                      serde::field<&T::input>("input"), serde::field<&T::output>("output"));
  }
  bool operator==(const PlaceholderVectorFunctionTask&) const = default;
};

struct Task {
  std::variant<ScalarFunctionTask, VectorFunctionTask, VectorCompletionTask,
               PlaceholderScalarFunctionTask, PlaceholderVectorFunctionTask>
      value;
  static constexpr auto union_info() {
    return serde::tagged<5>("Task", "type",
                            {"scalar.function", "vector.function", "vector.completion",
                             "placeholder.scalar.function", "placeholder.vector.function"});
  }
  bool operator==(const Task&) const = default;

  const Expression& output() const;
  // The task's `output` expression over a task result, with `map` absent.
  Result<expression::TaskOutputOwned> compile_output(const InputValue& input,
                                                     const expression::TaskOutput& output) const;
};

// One compiled task, or the copies of a mapped template in index order.
struct CompiledTask {
  std::variant<Task, std::vector<Task>> value;
  static constexpr auto union_info() { return serde::untagged<2>("CompiledTask", {"One", "Many"}); }
  bool operator==(const CompiledTask&) const = default;
};

}  // namespace kestrune::functions::task

// The records the alpha scalar and alpha vector modules share in shape: a
// function variant (description, input schema, tasks), a vector completion
// task, a leaf's task union, a call of a published function and a placeholder
// call. Each module
// instantiates them with its own schema, task and input types; names and
// reading texts are the same in both, so the templates carry them once.
//
// Alpha records are only read and copied, never written: the transpilation
// (transpile.h) turns them into plain definitions.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "functions/expression/expression.h"
#include "remote.h"
#include "serde/record.h"

namespace kestrune::functions::alpha {

using expression::Expression;

// One variant of a function union; the variant names the union's own.
template <serde::FixedString Name, class Schema, class Task>
struct FunctionVariant {
  std::string description;
  Schema input_schema;
  std::vector<Task> tasks;
  static constexpr std::string_view kName = Name.view();
  static constexpr bool kVariant = true;
  static constexpr auto fields() {
    return std::tuple(serde::field<&FunctionVariant::description>("description"),
                      serde::field<&FunctionVariant::input_schema>("input_schema"),
                      serde::field<&FunctionVariant::tasks>("tasks"));
  }
  bool operator==(const FunctionVariant&) const = default;
};

// `messages` is always an expression; `Responses` is literal content in a
// scalar function and an expression in a vector function.
template <class Responses>
struct VectorCompletionTaskExpression {
  std::optional<Expression> skip;
  Expression messages;
  Responses responses;
  static constexpr std::string_view kName = "VectorCompletionTaskExpression";
  static constexpr auto fields() {
    using T = VectorCompletionTaskExpression;
    return std::tuple(serde::field<&T::skip>("skip"), serde::field<&T::messages>("messages"),
                      serde::field<&T::responses>("responses"));
  }
  bool operator==(const VectorCompletionTaskExpression&) const = default;
};

// A call of a published function; the remote path's keys stand among the
// task's own and are read after `input` is known to be there.
template <serde::FixedString Name, class Input>
struct FunctionTaskExpression {
  remote::RemotePath path;
  std::optional<Expression> skip;
  Input input;
  static constexpr std::string_view kName = Name.view();
  static constexpr auto fields() {
    using T = FunctionTaskExpression;
    return std::tuple(serde::field<&T::path>("remote", serde::kFlatten),
                      serde::field<&T::skip>("skip"), serde::field<&T::input>("input"));
  }
  bool operator==(const FunctionTaskExpression&) const = default;
};

// A call of a function not written yet, known by the schema of its input.
template <serde::FixedString Name, class Schema, class Input>
struct PlaceholderTaskExpression {
  Schema input_schema;
  std::optional<Expression> skip;
  Input input;
  static constexpr std::string_view kName = Name.view();
  static constexpr auto fields() {
    using T = PlaceholderTaskExpression;
    return std::tuple(serde::field<&T::input_schema>("input_schema"),
                      serde::field<&T::skip>("skip"), serde::field<&T::input>("input"));
  }
  bool operator==(const PlaceholderTaskExpression&) const = default;
};

// A leaf's only kind of task.
template <class VectorCompletion>
struct LeafTaskExpression {
  std::variant<VectorCompletion> value;
  static constexpr auto union_info() {
    return serde::tagged<1>("LeafTaskExpression", "type", {"vector.completion"});
  }
  bool operator==(const LeafTaskExpression&) const = default;
};

using ScalarFunctionTaskExpression =
    FunctionTaskExpression<"ScalarFunctionTaskExpression", Expression>;

}  // namespace kestrune::functions::alpha

// Alpha vector functions score each element of their input's `items`. The
// input schema names an optional shared context and the schema of one item; a
// leaf's responses are an expression over the input; a branch calls scalar
// functions (once per item after transpilation), vector functions, or
// placeholders of either kind.
#pragma once

#include <optional>
#include <tuple>
#include <variant>

#include "functions/alpha/records.h"
#include "functions/expression/input_schema.h"
#include "serde/record.h"

namespace kestrune::functions::alpha_vector {

using expression::Expression;
using expression::InputSchema;
using expression::ObjectInputSchema;

// The input schema of a vector function: an optional object schema for the context shared by all
// items, and the schema of one item.
struct VectorFunctionInputSchema {
  std::optional<ObjectInputSchema> context;
  // Each element of `items` must match this schema.
  InputSchema items;
  static constexpr std::string_view kName = "VectorFunctionInputSchema";
  // Serde field list: the members are read and written under the keys `context` and `items`.
  static constexpr auto fields() {
    return std::tuple(serde::field<&VectorFunctionInputSchema::context>("context"),
                      serde::field<&VectorFunctionInputSchema::items>("items"));
  }
  bool operator==(const VectorFunctionInputSchema&) const = default;
};

// Expressions that build a called vector function's input: an optional context and the items.
struct VectorFunctionInputValueExpression {
  std::optional<Expression> context;
  Expression items;
  static constexpr std::string_view kName = "VectorFunctionInputValueExpression";
  static constexpr auto fields() {
    return std::tuple(serde::field<&VectorFunctionInputValueExpression::context>("context"),
                      serde::field<&VectorFunctionInputValueExpression::items>("items"));
  }
  bool operator==(const VectorFunctionInputValueExpression&) const = default;
};

using VectorCompletionTaskExpression = alpha::VectorCompletionTaskExpression<Expression>;
using ScalarFunctionTaskExpression = alpha::ScalarFunctionTaskExpression;
using VectorFunctionTaskExpression =
    alpha::FunctionTaskExpression<"VectorFunctionTaskExpression",
                                  VectorFunctionInputValueExpression>;
using PlaceholderScalarFunctionTaskExpression =
    alpha::PlaceholderTaskExpression<"PlaceholderScalarFunctionTaskExpression", ObjectInputSchema,
                                     Expression>;
using PlaceholderVectorFunctionTaskExpression =
    alpha::PlaceholderTaskExpression<"PlaceholderVectorFunctionTaskExpression",
                                     VectorFunctionInputSchema, VectorFunctionInputValueExpression>;

using LeafTaskExpression = alpha::LeafTaskExpression<VectorCompletionTaskExpression>;

// A branch task: a published scalar or vector function, or a placeholder of either kind.
struct BranchTaskExpression {
  std::variant<ScalarFunctionTaskExpression, VectorFunctionTaskExpression,
               PlaceholderScalarFunctionTaskExpression, PlaceholderVectorFunctionTaskExpression>
      value;
  // The `type` key carries one of four tags, listed in the same order as the variant's
  // alternatives.
  static constexpr auto union_info() {
    return serde::tagged<4>("BranchTaskExpression", "type",
                            {"alpha.scalar.function", "alpha.vector.function",
                             "placeholder.alpha.scalar.function",
                             "placeholder.alpha.vector.function"});
  }
  // Defaulted, so equality compares the held alternative and then its value.
  bool operator==(const BranchTaskExpression&) const = default;

  // "alpha.scalar.function" and "placeholder.alpha.scalar.function".
  bool scalar_like() const {
    // Counted by the branch check's share rule: with two or more tasks, more than half being
    // scalar-like fails.
    return std::holds_alternative<ScalarFunctionTaskExpression>(value) ||
           std::holds_alternative<PlaceholderScalarFunctionTaskExpression>(value);
  }
};

using BranchFunction = alpha::FunctionVariant<"RemoteFunction::Branch", VectorFunctionInputSchema,
                                              BranchTaskExpression>;
using LeafFunction =
    alpha::FunctionVariant<"RemoteFunction::Leaf", VectorFunctionInputSchema, LeafTaskExpression>;

// An alpha vector function, branch or leaf, chosen by its `type` tag.
struct RemoteFunction {
  std::variant<BranchFunction, LeafFunction> value;
  static constexpr auto union_info() {
    return serde::tagged<2>("RemoteFunction", "type",
                            {"alpha.vector.branch.function", "alpha.vector.leaf.function"});
  }
  bool operator==(const RemoteFunction&) const = default;
};

}  // namespace kestrune::functions::alpha_vector

// Alpha scalar functions: a leaf ranks fixed candidate responses with vector
// completions; a branch calls published scalar functions or placeholders. The
// input schema is always an object schema, and tasks carry no `map` or
// `output`: the transpilation supplies them (alpha/transpile.h).
#pragma once

#include <variant>
#include <vector>

#include "agent/completions/message/rich_content.h"
#include "functions/alpha/records.h"
#include "functions/expression/input_schema.h"
#include "serde/record.h"

namespace kestrune::functions::alpha_scalar {

using expression::Expression;
using expression::ObjectInputSchema;

using VectorCompletionTaskExpression =
    alpha::VectorCompletionTaskExpression<std::vector<agent::completions::message::RichContent>>;
using ScalarFunctionTaskExpression = alpha::ScalarFunctionTaskExpression;
using PlaceholderScalarFunctionTaskExpression =
    alpha::PlaceholderTaskExpression<"PlaceholderScalarFunctionTaskExpression", ObjectInputSchema,
                                     Expression>;

using LeafTaskExpression = alpha::LeafTaskExpression<VectorCompletionTaskExpression>;

struct BranchTaskExpression {
  std::variant<ScalarFunctionTaskExpression, PlaceholderScalarFunctionTaskExpression> value;
  static constexpr auto union_info() {
    return serde::tagged<2>("BranchTaskExpression", "type",
                            {"alpha.scalar.function", "placeholder.alpha.scalar.function"});
  }
  bool operator==(const BranchTaskExpression&) const = default;
};

using BranchFunction =
    alpha::FunctionVariant<"RemoteFunction::Branch", ObjectInputSchema, BranchTaskExpression>;
using LeafFunction =
    alpha::FunctionVariant<"RemoteFunction::Leaf", ObjectInputSchema, LeafTaskExpression>;

struct RemoteFunction {
  std::variant<BranchFunction, LeafFunction> value;
  static constexpr auto union_info() {
    return serde::tagged<2>("RemoteFunction", "type",
                            {"alpha.scalar.branch.function", "alpha.scalar.leaf.function"});
  }
  bool operator==(const RemoteFunction&) const = default;
};

}  // namespace kestrune::functions::alpha_scalar

// Input value templates: the `input` of function and placeholder tasks.
//
// A template has the shapes of an input value, except that every object member
// and array element may be an expression. Compiling it evaluates those against
// the root: a member must give exactly one value, an element gives any number,
// spliced in place. A value that an evaluation gives may itself hold
// expressions (a JMESPath result read as a template); they are evaluated with
// the same root, within the bounds of the operation's scope.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "functions/expression/error.h"
#include "functions/expression/expression.h"
#include "functions/expression/input_value.h"
#include "serde/record.h"

namespace kestrune::functions::expression {

struct Params;
struct InputValueExpression;

using InputObjectExpression = serde::IndexMap<WithExpression<InputValueExpression>>;
using InputArrayExpression = std::vector<WithExpression<InputValueExpression>>;

struct InputValueExpression {
  using ContentPart = agent::completions::message::RichContentPart;
  std::variant<ContentPart, InputObjectExpression, InputArrayExpression, std::string, int64_t, double, bool> value;

  static constexpr auto union_info() {
    return serde::untagged<7>("InputValueExpression",
                              {"RichContentPart", "Object", "Array", "String", "Integer", "Number", "Boolean"});
  }
  friend bool operator==(const InputValueExpression& a, const InputValueExpression& b) { return a.value == b.value; }

  // The input value, every expression in it evaluated; the first error wins.
  Result<InputValue> compile(const Params& params) &&;
};

// The same shape with every member and element a literal.
InputValueExpression input_to_input_expression(InputValue value);

// A task's `input`: one template (a literal, or what one expression gives),
// then compiled.
Result<InputValue> compile_task_input(WithExpression<InputValueExpression> input, const Params& params);

}  // namespace kestrune::functions::expression

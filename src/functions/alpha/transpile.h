// Transpilation: an alpha function rewritten into the plain remote function
// that means the same, its missing fields filled with fixed "$special"
// expressions and its vector input schema and inputs turned into object
// schemas and object templates. A pure, total rewrite: fields are moved,
// nothing is evaluated or validated, so a fault in a moved value shows only
// when the result is compiled.
#pragma once

#include "functions/alpha_scalar/function.h"
#include "functions/alpha_vector/function.h"
#include "functions/expression/input_value_expression.h"
#include "functions/function.h"

namespace kestrune::functions::alpha {

// A "scalar.function" definition.
function::RemoteFunction transpile(alpha_scalar::RemoteFunction f);
// A "vector.function" definition.
function::RemoteFunction transpile(alpha_vector::RemoteFunction f);

// {"type": "object", "properties": {"context"?, "items": array of at least 2},
// "required": ["context"?, "items"]}.
expression::InputSchema transpile(alpha_vector::VectorFunctionInputSchema schema);
// {"context"?: expression, "items": expression}.
expression::InputValueExpression transpile(alpha_vector::VectorFunctionInputValueExpression input);

}  // namespace kestrune::functions::alpha

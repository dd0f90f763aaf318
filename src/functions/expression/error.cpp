/*
 * Turns an ExpressionError into its display text. The three Starlark kinds prefix their payload,
 * the two kinds without a payload give a fixed sentence, and the rest return their message
 * unchanged.
 */
#include "functions/expression/error.h"

namespace kestrune::functions::expression {

std::string ExpressionError::display() const {
  switch (kind) {
    case Kind::kStarlarkParse:
      return "starlark parse error: " + message;
    case Kind::kStarlarkEvaluation:
      return "starlark evaluation error: " + message;
    case Kind::kStarlarkConversion:
      return "starlark conversion error: " + message;
    case Kind::kExpectedOneValue:
      return "expected one value, found many";
    case Kind::kUnsupportedSpecial:
      return "unsupported special expression";
    case Kind::kJmespath:
    case Kind::kJson:
    case Kind::kLimit:
      return message;
  }
  // Reached only when kind holds a value outside the listed enumerators.
  return message;
}

}  // namespace kestrune::functions::expression

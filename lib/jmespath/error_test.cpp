// Pins every reason text of the catalogue and the rendered form of an error.
#include "jmespath/error.h"

#include <gtest/gtest.h>

namespace jmespath {
namespace {

// Each pair holds a reason as built by the catalogue and the exact text it must equal, so any
// change of wording, including the three that callers document, fails here.
TEST(Error, ReasonTexts) {
  const std::pair<std::string, const char*> cases[] = {
      {reason::not_enough_arguments(2, 1), "Not enough arguments: expected 2, found 1"},
      {reason::too_many_arguments(2, 3), "Too many arguments: expected 2, found 3"},
      {reason::invalid_type(0, "number", "string"), "Argument 0 expects type number, given string"},
      {reason::invalid_return_type(1, "number", "null"),
       "Expression of argument 1 must give number, given null"},
      {reason::unknown_function("f"), "Call to undefined function f"},
      {reason::slice_step_zero(), "Slice step cannot be 0"},
      {reason::unexpected_token("']'"), "Unexpected token ']'"},
      {reason::unexpected_end(), "Unexpected end of expression"},
      {reason::unknown_character("#"), "Unexpected character #"},
      {reason::unterminated("literal"), "Unterminated literal"},
      {reason::invalid_escape(), "Invalid escape sequence"},
      {reason::invalid_literal(), "Invalid JSON literal"},
      {reason::quoted_function_name(), "A quoted identifier cannot name a function"},
      {reason::expression_too_deep(), "Expression nested too deeply"},
      {reason::value_too_deep(), "Value nested too deeply"},
      {reason::search_too_large(), "Search made too many values"},
  };
  // got is a std::string and want a C string, so EXPECT_EQ compares their contents.
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

// The false flag gives the "Parse error" prefix and the true flag "Runtime error"; the error code
// never appears in the text, only the reason and the position in parentheses.
TEST(Error, RendersKindReasonAndPosition) {
  EXPECT_STREQ(Error(false, ErrorCode::Syntax, "Unexpected end of expression", 2).what(),
               "Parse error: Unexpected end of expression (at position 2)");
  EXPECT_STREQ(
      Error(true, ErrorCode::InvalidArity, "Too many arguments: expected 1, found 2", 0).what(),
      "Runtime error: Too many arguments: expected 1, found 2 (at position 0)");
}

}  // namespace
}  // namespace jmespath

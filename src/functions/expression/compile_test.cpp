// How a JMESPath result becomes one value or many, per target type, and the
// bounds of one compile.
#include "functions/expression/compile.h"

#include <gtest/gtest.h>

#include "functions/expression/input_value_expression.h"
#include "functions/expression/test_support.h"
#include "jmespath/json.h"

namespace kestrune::functions::expression {
namespace {

using testing::input;
using testing::json;
using testing::render;

// One table row: the engine's result as JSON text, and the rendering `deserialize_result` must
// give for it.
struct Case {
  const char* result;  // JSON text of the engine's result
  const char* expected;
};

// A failed row prints its input JSON, so one table can hold many results per target type.
template <class T>
void run_table(std::initializer_list<Case> cases) {
  for (const Case& c : cases)
    EXPECT_EQ(render<T>(deserialize_result<T>(json(c.result))), c.expected) << c.result;
}

// The text every failed reading gives, whatever the target type.
constexpr const char* kMismatch = "data did not match any variant of untagged enum OneOrMany";

// A value that reads whole is one; otherwise an array's non-null items are the values, so `[null,
// 7]` is one 7 and `[1, 2.0]` fails entirely on its float.
TEST(DeserializeResult, Counts) {
  run_table<uint64_t>({
      {"7", "one 7"},
      {"[7]", "one 7"},
      {"[null, 7]", "one 7"},
      {"[7, null]", "one 7"},
      {"[7, 8]", "many [7,8]"},
      {"null", "many []"},
      {"[]", "many []"},
      {"3.0", kMismatch},
      {"-1", kMismatch},
      {"\"3\"", kMismatch},
      {"true", kMismatch},
      {"[1, 2.0]", kMismatch},
      {"18446744073709551615", "one 18446744073709551615"},
  });
}

TEST(DeserializeResult, Booleans) {
  run_table<bool>({
      {"[true]", "one true"},
      {"[true, false]", "many [true,false]"},
      {"[]", "many []"},
      {"[1]", kMismatch},
  });
}

// `{"a": null}` fails, so an input value cannot hold null; that is why `[1, null, 2]` fails as a
// whole and falls back to its items, giving many.
TEST(DeserializeResult, InputValues) {
  run_table<InputValue>({
      {"[1, 2]", "one [1,2]"},
      {"[null, {\"a\": 1}]", "one {\"a\":1}"},
      {"[1, null, 2]", "many [1,2]"},
      {"{\"a\": null}", kMismatch},
      {"9223372036854775808", "one 9.223372036854776e+18"},
      {"{\"type\": \"text\", \"text\": \"hi\", \"extra\": 1}",
       "one {\"type\":\"text\",\"text\":\"hi\"}"},
  });
  // `[[1], [2]]` reads whole as one list of arrays; adding a null stops that, and the items become
  // many.
  run_table<std::vector<InputValue>>({
      {"[{\"a\": 1}, {\"b\": 2}]", "one [{\"a\":1},{\"b\":2}]"},
      {"[[1], [2]]", "one [[1],[2]]"},
      {"[[{\"a\": 1}], null]", "one [{\"a\":1}]"},
      {"[[1], [2], null]", "many [[1],[2]]"},
      {"5", kMismatch},
  });
}

TEST(DeserializeResult, TaskOutputsAndTemplates) {
  run_table<TaskOutputOwned>({
      {"[0.2, 0.8]", "one [0.2,0.8]"},
      {"[[0.2, 0.8]]", "one [[0.2,0.8]]"},
      {"[null, 0.5]", "one 0.5"},
      {"[[0.1], null]", "one [0.1]"},
  });
  run_table<InputValueExpression>({
      {"[1, 2]", "one [1,2]"},
      {"[1, null, 2]", "many [1,2]"},
  });
  // The outermost result object is never an expression.
  auto whole = deserialize_result<InputValueExpression>(json(R"({"$jmespath": "input.x"})"));
  ASSERT_TRUE(whole.ok());
  const auto& object = std::get<1>(whole->get_one().value);
  EXPECT_TRUE(object.entries[0].second.is_literal());
  auto member =
      deserialize_result<InputValueExpression>(json(R"({"k": {"$jmespath": "input.x"}})"));
  ASSERT_TRUE(member.ok());
  // A nested member holding a language key is read as an expression, unlike the outermost object.
  EXPECT_FALSE(std::get<1>(member->get_one().value).entries[0].second.is_literal());
}

// Results read straight from the engine's value give what the general reading
// of their JSON value gives; the others are declined.
TEST(DeserializeResult, PlainResultsReadAsTheGeneralReading) {
  // `plain` says whether `read_plain_result` takes the result; for those taken, the general
  // reading must agree exactly.
  const struct {
    const char* result;
    bool plain;
  } cases[] = {
      {"null", true},
      {"\"x\"", true},
      {"\"\"", true},
      {"0", true},
      {"-7", true},
      {"9223372036854775807", true},
      {"1.0", true},
      {"-0.0", true},
      {"true", true},
      {"[]", true},
      {"[1, 2.5, false, \"a\"]", true},
      {"[[1.5], [\"x\", [true]], []]", true},
      {"[[1], 2]", false},
      {"[0.5, \"hi\"]", true},
      {"[\"a\", \"b\"]", true},
      {"[\"v\", \"w\", \"x\", \"y\", \"z\"]", true},
      {"[1, 2, 3, 4, 5]", true},
      {"{}", true},
      // Keys in byte order, as the engine gives them.
      {"{\"a\": [1.5, {\"k\": \"v\"}], \"b\": 1, \"c\": {}}", true},
      {"[{\"id\": 1, \"r\": 0.5}, {\"id\": 2, \"r\": 1}]", true},
      {"{\"types\": \"text\"}", false},
      {"{\"t\": \"x\"}", true},
      // Left to the general reading: texts that name a kind or a language,
      // short lists that may be parts, nulls, objects, large integers.
      {"\"text\"", false},
      {"[0.5, \"text\"]", false},
      {"[\"$jmespath\"]", false},
      {"[\"text\", \"hi\"]", false},
      {"[0, \"hi\"]", false},
      {"[5, {}]", false},
      {"[1, null, 2]", false},
      {"[[null]]", false},
      {"{\"type\": 5, \"a\": 1}", false},
      {"{\"a\": {\"type\": \"x\"}}", false},
      {"{\"$jmespath\": \"input\"}", false},
      {"{\"a\": {\"$starlark\": \"1\"}}", false},
      {"{\"a\": 1, \"$special\": \"input\"}", false},
      {"{\"a\": null}", false},
      {"[{\"type\": \"text\", \"text\": \"hi\"}]", false},
      {"18446744073709551615", false},
  };
  for (const auto& c : cases) {
    // Starts as many so a declined result, which leaves `out` untouched, is distinguishable from
    // no change in the loop below.
    OneOrMany<InputValueExpression> plain = OneOrMany<InputValueExpression>::many();
    ASSERT_EQ(read_plain_result(jmespath::parse_json(c.result), plain), c.plain) << c.result;
    if (!c.plain) continue;
    auto general = deserialize_result<InputValueExpression>(json(c.result));
    ASSERT_TRUE(general.ok()) << c.result;
    // Agreement is checked by rendering, by count, and for one value by equality, so key order and
    // number kinds must match too.
    EXPECT_EQ(render<InputValueExpression>(plain), render(general)) << c.result;
    EXPECT_EQ(plain.is_one(), general->is_one()) << c.result;
    if (plain.is_one()) {
      EXPECT_TRUE(plain.get_one() == general->get_one()) << c.result;
    }
  }
}

// The template evaluates to the input, which holds the same template again; the depth bound stops
// the loop.
TEST(CompileScope, StopsResultsThatKeepHoldingExpressions) {
  // Each evaluation gives back the template that evaluates it again.
  InputValue self = input(R"({"x": {"$jmespath": "input"}})");
  CompileScope scope;
  Params params{&self, std::nullopt, std::nullopt, &scope};
  auto out = compile_task_input(
      testing::read_json<WithExpression<InputValueExpression>>(R"({"$jmespath": "input"})"),
      params);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error().display(), "recursion limit exceeded");
}

TEST(CompileScope, StopsWorkThatDoublesAtEachLevel) {
  // Each stage doubles a result whose parts are shared: 2^40 values at the end.
  std::string doubling = "input";
  // Forty doubling stages share parts, yet the reader counts every occurrence, so the 2^40 values
  // exceed the work limit before any is copied.
  for (int i = 0; i < 40; ++i) doubling += " | [@, @]";
  InputValue root = input("1");
  CompileScope scope;
  Params params{&root, std::nullopt, std::nullopt, &scope};
  auto out = compile_one<InputValue>(Expression::jmespath(doubling), params);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error().display(), "compile work limit exceeded");
}

// The same sharing built in Starlark is bounded by the same work limit.
TEST(CompileScope, StopsStarlarkValuesThatShareTheirParts) {
  // 2^40 leaves, built from 40 lists.
  InputValue root = input("{}");
  CompileScope scope;
  Params params{&root, std::nullopt, std::nullopt, &scope};
  auto out = compile_one<InputValue>(
      Expression::starlark("a = [1]\nfor i in range(40):\n  a = [a, a]\na"), params);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error().display(), "compile work limit exceeded");
}

TEST(ExpressionError, DisplaysTheTextOfItsKind) {
  const std::pair<ExpressionError, const char*> cases[] = {
      {ExpressionError::jmespath("Parse error: x (at position 0)"),
       "Parse error: x (at position 0)"},
      {ExpressionError::starlark_parse("x"), "starlark parse error: x"},
      {ExpressionError::starlark_evaluation("x"), "starlark evaluation error: x"},
      {ExpressionError::starlark_conversion("x"), "starlark conversion error: x"},
      {ExpressionError::json("data did not match any variant of untagged enum OneOrMany"),
       "data did not match any variant of untagged enum OneOrMany"},
      {ExpressionError::expected_one_value(), "expected one value, found many"},
      {ExpressionError::unsupported_special(), "unsupported special expression"},
      {ExpressionError::limit("compile work limit exceeded"), "compile work limit exceeded"},
  };
  // Each kind's display is its own text, with prefixes only for the three Starlark kinds.
  for (const auto& [error, text] : cases) EXPECT_EQ(error.display(), text);
}

}  // namespace
}  // namespace kestrune::functions::expression

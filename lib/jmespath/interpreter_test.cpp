// Evaluation: slices and indices at the 64-bit edges, number comparison across
// kinds, projections, and results that share the searched document.
#include "jmespath/interpreter.h"

#include <gtest/gtest.h>

#include "jmespath/test_support.h"

namespace jmespath {
namespace {

using testing::outcome;

// One expression and its expected outcome; an expected text that begins with '!' holds the reason
// of an expected error.
struct Case {
  const char* expression;
  const char* expected;
};

TEST(Interpreter, HugeIndicesAndSlicesSelectWithoutAllocating) {
  const char* doc = "[0, 1, 2, 3]";
  // Indices and slice bounds at the int64 extremes, and one past them, must clamp or miss rather
  // than overflow.
  const Case cases[] = {
      {"[9223372036854775807]", "null"},
      {"[-9223372036854775808]", "null"},
      {"[99999999999999999999999]", "null"},
      {"[-4]", "0"},
      {"[-5]", "null"},
      {"[::9223372036854775807]", "[0]"},
      {"[::-9223372036854775808]", "[3]"},
      {"[-9223372036854775808:9223372036854775807]", "[0,1,2,3]"},
      {"[9223372036854775807:-9223372036854775808:-1]", "[3,2,1,0]"},
      {"[1:3]", "[1,2]"},
      {"[::-2]", "[3,1]"},
      {"[5:]", "[]"},
      {"[::0]", "!Slice step cannot be 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.expression, doc), c.expected) << c.expression;
  // The zero step also fails when the document is an object, not an array.
  EXPECT_EQ(outcome("[::0]", "{}"), "!Slice step cannot be 0");
}

TEST(Interpreter, ComparisonsOrderNumbersOnly) {
  const char* doc =
      R"({"i": 1, "f": 1.0, "h": 1.5, "n": -1, "s": "a", "t": "b", "big": 18446744073709551615})";
  // "big" is 2^64 − 1 read as an unsigned integer. As a double it would round to 2^64, so the
  // expected false equality means the comparison must not round through doubles.
  const Case cases[] = {
      {"i == f", "true"},
      {"i < h", "true"},
      {"n < i", "true"},
      {"big > h", "true"},
      {"big == `18446744073709551616.0`", "false"},
      {"s < t", "null"},
      {"i < s", "null"},
      {"s != t", "true"},
      {"`[1, {\"a\": 2}]` == `[1.0, {\"a\": 2.0}]`", "true"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.expression, doc), c.expected) << c.expression;
}

TEST(Interpreter, ProjectionsDropNullsButMultiSelectsKeepThem) {
  const char* doc =
      R"({"a": [{"b": 1}, {"c": 2}, {"b": null}, {"b": [3]}], "o": {"x": {"b": 4}, "y": 5}})";
  // `a[*].b` drops the nulls from {"c": 2} and {"b": null}, while the list `[b]` keeps them as
  // [null]. The last case expects the hash keys sorted, with a before z.
  const Case cases[] = {
      {"a[*].b", "[1,[3]]"},
      {"a[*].[b]", "[[1],[null],[null],[[3]]]"},
      {"a[].b[]", "[1,3]"},
      {"o.*.b", "[4]"},
      {"a[?b].b", "[1,[3]]"},
      {"a[*].b | [0]", "1"},
      {"nothing.[a]", "null"},
      {"{k: nothing}", "{\"k\":null}"},
      {"a[0].{z: b, a: `\"q\"`}", "{\"a\":\"q\",\"z\":1}"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.expression, doc), c.expected) << c.expression;
}

// Paths point into computed steps; those must stay alive to the path's end.
TEST(Interpreter, PathsThroughComputedValues) {
  const char* doc = R"({"a": {"b": {"d": [1, {"e": "x"}]}, "c": 2}})";
  // Each case steps into a value made mid-path: a multi-select list, a function result and a
  // multi-select hash.
  const Case cases[] = {
      {"a.[b, c][0].d[1].e", "\"x\""},
      {"a.to_array(@)[0].b.d[-1]", "{\"e\":\"x\"}"},
      {"a.{k: b}.k.d[0]", "1"},
      {"a.b.d[5].e", "null"},
      {"a.c.d", "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.expression, doc), c.expected) << c.expression;
}

TEST(Interpreter, ResultsShareTheSearchedDocument) {
  const Runtime& runtime = testing::standard_runtime();
  Value doc = parse_json(R"({"a": {"b": [1, 2, 3]}})");
  Value got = runtime.compile("a.b").search(doc);
  // Same address: the result's array storage is the document's own storage.
  EXPECT_EQ(&got.as_array(), &doc.as_object().find("a")->as_object().find("b")->as_array());
}

TEST(Interpreter, DeepValuesFailComparisonWithAnError) {
  Value doc = Value::array({});
  // 1200 nested arrays, far past the 256 levels the JSON reader accepts.
  for (int i = 0; i < 1200; ++i) doc = Value::array({doc});
  // The same expression succeeds on a shallow document, so the failures below come from depth
  // alone.
  EXPECT_EQ(testing::outcome(testing::standard_runtime(), "@ == @"), "true");
  try {
    testing::standard_runtime().compile("@ == @").search(doc);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_TRUE(e.is_runtime());
    EXPECT_EQ(e.code(), ErrorCode::TooDeep);
  }
  try {
    testing::standard_runtime().compile("to_string(@)").search(doc);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), ErrorCode::TooDeep);
  }
}

// Values that double at every step end with an error long before memory runs out.
TEST(Interpreter, SearchesThatMakeTooManyValuesFail) {
  // Each `| [@, @]` doubles the count of leaves, so after 60 steps the value stands for 2^60
  // integers through sharing.
  std::string doubling = "@";
  for (int i = 0; i < 60; ++i) doubling += " | [@, @]";
  std::string flattened = doubling;
  for (int i = 0; i < 60; ++i) flattened += " | []";
  std::string joined = "'ab'";
  for (int i = 0; i < 60; ++i) joined += " | join('', [@, @])";
  for (const std::string& text :
       {flattened, "to_string(" + doubling + ")", joined, "length(" + flattened + ")"}) {
    try {
      testing::standard_runtime().compile(text).search(Value::integer(1));
      ADD_FAILURE() << text;
    } catch (const Error& e) {
      EXPECT_TRUE(e.is_runtime());
      EXPECT_EQ(e.code(), ErrorCode::TooLarge) << text;
      EXPECT_EQ(e.reason(), "Search made too many values");
    }
  }
  // Shared parts cost nothing until something walks them.
  EXPECT_EQ(testing::outcome(testing::standard_runtime(), "length(" + doubling + ")", "1"), "2");
}

// The deepest trees the parser accepts must evaluate without exhausting the stack.
TEST(Interpreter, DeepestAcceptedTreesEvaluate) {
  // 250 nested list selections around @.
  std::string lists = std::string(250, '[') + "@" + std::string(250, ']');
  EXPECT_EQ(outcome(lists, "1").substr(0, 4), "[[[[");
  std::string maps;
  // 120 nested map calls, each taking an expression reference and a list.
  for (int i = 0; i < 120; ++i) maps += "map(&";
  maps += "@";
  for (int i = 0; i < 120; ++i) maps += ", [@])";
  EXPECT_EQ(outcome(maps, "1").substr(0, 4), "[[[[");
}

}  // namespace
}  // namespace jmespath

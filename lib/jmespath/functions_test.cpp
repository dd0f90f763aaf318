// Standard functions: the number kind of each result, argument checking, and
// the behaviours the compliance suite leaves open.
#include <gtest/gtest.h>

#include "jmespath/test_support.h"

namespace jmespath {
namespace {

using testing::outcome;
using testing::standard_runtime;

struct Case {
  const char* expression;
  // A leading '!' separates an expected failure from a JSON result, for example "!Call to
  // undefined function nope".
  const char* expected;  // compact JSON, or "!" and the error reason
};

// abs, ceil, floor, sum and avg turn integers into floats ("2.0"); max and min keep the kind of
// the element they pick. 18446744073709551615 is too wide for a double, so abs prints 2^64 as
// 1.8446744073709552e+19. In the mixed max the float, exactly 2^64, beats the integer one below
// it, so numbers are compared exactly. to_number skips only space, tab, CR and LF, so '\v' and
// U+00A0 give null; '+1' and '0x10' fail the first-character check, and '1e999' is infinite and
// gives null.
TEST(Functions, NumberKinds) {
  const Case cases[] = {
      {"length('ab\u00e9')", "3"},
      {"length(`{\"a\": 1}`)", "1"},
      {"abs(`-2`)", "2.0"},
      {"abs(`18446744073709551615`)", "1.8446744073709552e+19"},
      {"ceil(`1`)", "1.0"},
      {"floor(`-1.5`)", "-2.0"},
      {"sum(`[1, 2]`)", "3.0"},
      {"sum(`[]`)", "0.0"},
      {"avg(`[1, 2]`)", "1.5"},
      {"avg(`[]`)", "null"},
      {"max(`[1, 3.5, 2]`)", "3.5"},
      {"max(`[1, 3, 2.5]`)", "3"},
      {"min(`[-1, 3, 2.5]`)", "-1"},
      {"max(`[18446744073709551615, 1.8446744073709552e19]`)", "1.8446744073709552e+19"},
      {"min(`[]`)", "null"},
      {"to_number(`-4`)", "-4"},
      {"to_number(`4.0`)", "4.0"},
      {"to_number('12')", "12"},
      {"to_number('-12')", "-12"},
      {"to_number('1.5e1')", "15.0"},
      {"to_number('18446744073709551616')", "1.8446744073709552e+19"},
      {"to_number(' 1')", "1"},
      {"to_number('\t\r\n-1.5 ')", "-1.5"},
      {"to_number(' ')", "null"},
      {"to_number(' +1')", "null"},
      {"to_number(' \"1\"')", "null"},
      {"to_number('\u00a01')", "null"},
      {"to_number('\v1')", "null"},
      {"to_number('1e999')", "null"},
      {"to_number('0x10')", "null"},
      {"to_number(`true`)", "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.expression), c.expected) << c.expression;
}

TEST(Functions, StringsWorkOnCodePoints) {
  const Case cases[] = {
      {"reverse('a\u00e9\U0001d11e')", "\"\U0001d11e\u00e9a\""},
      {"sort(['b', 'B', '\u00e9', 'a'])", "[\"B\",\"a\",\"b\",\"\u00e9\"]"},
      {"max(['b', '\u00e9'])", "\"\u00e9\""},
      {"contains('abc', 'bc')", "true"},
      {"contains('abc', `1`)", "false"},
      {"contains('aaab', 'aab')", "true"},
      {"contains('aaba', 'aab')", "true"},
      {"contains('abab', 'abb')", "false"},
      {"contains('ab', '')", "true"},
      {"contains('', 'a')", "false"},
      {"join(', ', ['a', 'b', 'c'])", "\"a, b, c\""},
      {"join(', ', `[]`)", "\"\""},
      {"merge(`{\"a\": 1, \"c\": 3}`, `{\"b\": 2, \"c\": 4}`, `{\"a\": 5}`)",
       "{\"a\":5,\"b\":2,\"c\":4}"},
      {"to_string(`[1, 2.5, \"x\"]`)", "\"[1,2.5,\\\"x\\\"]\""},
  };
  // A multi-select needs a non-null current value.
  for (const Case& c : cases) EXPECT_EQ(outcome(c.expression, "{}"), c.expected) << c.expression;
}

TEST(Functions, SortsAreStable) {
  // k values 1 and 1.0 compare equal, as do the two 2s, so stable order keeps b before d and a
  // before c. max_by and min_by replace their pick only on a strictly better key, so ties go to
  // the first element.
  const char* people =
      R"([{"n": "a", "k": 2}, {"n": "b", "k": 1}, {"n": "c", "k": 2}, {"n": "d", "k": 1.0}])";
  EXPECT_EQ(outcome("sort_by(@, &k)[*].n", people), R"(["b","d","a","c"])");
  EXPECT_EQ(outcome("max_by(@, &k).n", people), R"("a")");
  EXPECT_EQ(outcome("min_by(@, &k).n", people), R"("b")");
}

TEST(Functions, ArgumentErrors) {
  // sort_by with a number as its first key expects "number" and reports a later string; a boolean
  // first key expects "number|string". Argument indices count from 0.
  const Case cases[] = {
      {"abs()", "!Not enough arguments: expected 1, found 0"},
      {"abs(`1`, `2`)", "!Too many arguments: expected 1, found 2"},
      {"not_null()", "!Not enough arguments: expected 1, found 0"},
      {"merge()", "!Not enough arguments: expected 1, found 0"},
      {"abs('1')", "!Argument 0 expects type number, given string"},
      {"length(`1`)", "!Argument 0 expects type string|array|object, given number"},
      {"max(`[1, \"a\"]`)", "!Argument 0 expects type array[number]|array[string], given array"},
      {"merge(`{}`, `1`)", "!Argument 1 expects type object, given number"},
      {"type(&a)", "!Argument 0 expects type any, given expref"},
      {"sort_by(`[{\"k\": 1}, {\"k\": \"a\"}]`, &k)",
       "!Expression of argument 1 must give number, given string"},
      {"sort_by(`[{\"k\": true}]`, &k)",
       "!Expression of argument 1 must give number|string, given boolean"},
      {"nope()", "!Call to undefined function nope"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.expression), c.expected) << c.expression;
}

// Long texts: the searches are linear (a quadratic one would not end in time).
TEST(Functions, LongTextsAreSearchedInLinearTime) {
  std::string text(2'000'000, 'a');
  std::string part(1'000'000, 'a');
  std::string document = R"({"s": ")" + text + R"(", "t": ")" + part + "b\"}";
  // s holds no 'b', so t (a million 'a's and a 'b') is absent; a quadratic search would make about
  // 10^12 comparisons.
  EXPECT_EQ(outcome("contains(s, t)", document), "false");
  EXPECT_EQ(outcome("contains(join('', [s, 'b']), t)", document), "true");
  // Three copies of s and two of t: 3 × 2,000,000 + 2 × 1,000,001 = 8,000,002.
  EXPECT_EQ(outcome("length(join(t, [s, s, s]))", document), "8000002");
}

// A search polls its cancel check as it works, in steps and inside calls.
TEST(Functions, CancelledSearchesStop) {
  // A static counter lets the lambda capture nothing; it is reset before each expression, and
  // passing the first poll shows the stop comes from work in progress.
  static int polls;
  auto cancel_on_second_poll = [] { return ++polls >= 2; };
  std::string items = "[";
  // The 20000 strings "0" to "6" never include "7", so every contains must scan all of them.
  for (int i = 0; i < 20000; ++i) items += (i ? ",\"" : "\"") + std::to_string(i % 7) + "\"";
  items += "]";
  const Value document = parse_json(R"({"a": )" + items + "}");
  for (const char* expression :
       {"a[*].contains(@, '7')", "contains(a, '7')", "sort(a)", "max(a)", "sort_by(a, &@)"}) {
    polls = 0;
    try {
      standard_runtime().compile(expression).search(document, cancel_on_second_poll);
      ADD_FAILURE() << expression << " was not cancelled";
    } catch (const Error& e) {
      EXPECT_EQ(e.code(), ErrorCode::Cancelled) << expression;
      EXPECT_EQ(e.reason(), "Search was cancelled");
    }
  }
}

TEST(Functions, UnknownFunctionsFailOnlyWhenCalled) {
  // The left operand 1 is truthy, so the Or never evaluates the call; an unknown name therefore
  // compiles and fails only when its call runs.
  EXPECT_EQ(outcome("`1` || nope()"), "1");
}

}  // namespace
}  // namespace jmespath

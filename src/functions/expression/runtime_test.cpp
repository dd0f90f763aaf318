// The kit's seven JMESPath functions, their number kinds and their errors.
#include "functions/expression/runtime.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "jmespath/json.h"

namespace kestrune::functions::expression {
namespace {

struct Case {
  // `expected` holds a result's compact JSON, or "!" followed by an error reason.
  const char* expression;
  const char* expected;  // compact JSON of the result, or "!" followed by the error reason
};

std::string outcome(const char* expression, const char* root = "null") {
  // Parses the root from JSON and searches it. Only runtime errors are expected, so a parse error
  // fails the check, though its reason is still returned after "!".
  try {
    return jmespath::to_json(search(expression, jmespath::parse_json(root)));
  } catch (const jmespath::Error& e) {
    EXPECT_TRUE(e.is_runtime()) << e.what();
    return "!" + e.reason();
  }
}

// Results are compared as text, so 3.0 and 3 differ.
TEST(JmespathRuntime, FunctionsComputeInDoubleAndReturnFloats) {
  // 18446744073709551615 widens to the double 1.8446744073709552e+19. -1e308 - 1e308 overflows to
  // negative infinity and becomes 0.0. fmod gives mod(1e300, 7) exactly as 1.0. length is standard
  // and still returns the integer 2.
  const Case cases[] = {
      {"add(`0.1`, `0.2`)", "0.30000000000000004"},
      {"add(`1`, `2`)", "3.0"},
      {"add(`-5`, `18446744073709551615`)", "1.8446744073709552e+19"},
      {"subtract(`1`, `3`)", "-2.0"},
      {"multiply(`3`, `4`)", "12.0"},
      {"multiply(`1e200`, `1e200`)", "0.0"},
      {"subtract(`-1e308`, `1e308`)", "0.0"},
      {"divide(`1`, `0`)", "null"},
      {"divide(`1`, `-0.0`)", "null"},
      {"divide(`0`, `5`)", "0.0"},
      {"divide(`7`, `2`)", "3.5"},
      {"mod(`5`, `0`)", "null"},
      {"mod(`-7`, `3`)", "-1.0"},
      {"mod(`7`, `-3`)", "1.0"},
      {"mod(`5.5`, `2`)", "1.5"},
      {"mod(`1e300`, `7`)", "1.0"},
      {"length(`[1, 2]`)", "2"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.expression), c.expected) << c.expression;
}

TEST(JmespathRuntime, L1Normalize) {
  const Case cases[] = {
      {"l1_normalize(`[]`)", "[]"},
      {"l1_normalize(`[0, 0, 0, 0]`)", "[0.25,0.25,0.25,0.25]"},
      {"l1_normalize(`[1, -3]`)", "[0.25,-0.75]"},
      {"l1_normalize(`[2]`)", "[1.0]"},
      {"l1_normalize(`[0.0, -0.0]`)", "[0.5,0.5]"},
      // An infinite sum makes the infinite element's quotient NaN.
      {"l1_normalize(`[1e400, 1]`)", "[0.0,0.0]"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.expression), c.expected) << c.expression;
}

TEST(JmespathRuntime, ZipMapBuildsRowsAcrossArrays) {
  // With `[]` or only empty rows, nothing() is never called, so the undefined function raises no
  // error. Padding with null makes sum fail on the row [null,30].
  const Case cases[] = {
      {"zip_map(&@, `[[1, 2], [10, 20, 30]]`)", "[[1,10],[2,20],[null,30]]"},
      {"zip_map(&[0], `[[1, 2], [3]]`)", "[1,2]"},
      {"zip_map(&[1], `[[1, 2], [3]]`)", "[3,null]"},
      {"zip_map(&sum(@), `[[1, 2], [10, 20]]`)", "[11.0,22.0]"},
      {"zip_map(&nothing(), `[]`)", "[]"},
      {"zip_map(&nothing(), `[[], []]`)", "[]"},
      {"zip_map(&sum(@), `[[1, 2], [10, 20, 30]]`)",
       "!Argument 0 expects type array[number], given array"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.expression), c.expected) << c.expression;
}

TEST(JmespathRuntime, ArgumentErrorsComeFromTheSignature) {
  // These argument errors come from the signature checks before a body runs, so the bodies' own
  // checks are not reached.
  const Case cases[] = {
      {"add('a', `1`)", "!Argument 0 expects type number, given string"},
      {"add(`1`, `null`)", "!Argument 1 expects type number, given null"},
      {"add(`1`)", "!Not enough arguments: expected 2, found 1"},
      {"mod(`1`, `2`, `3`)", "!Too many arguments: expected 2, found 3"},
      {"l1_normalize(`[1, \"a\"]`)", "!Argument 0 expects type array[number], given array"},
      {"l1_normalize(`{}`)", "!Argument 0 expects type array[number], given object"},
      {"zip_map(`1`, `[[1]]`)", "!Argument 0 expects type expref, given number"},
      {"zip_map(&@, `[1]`)", "!Argument 1 expects type array[array], given array"},
      {"zip_map(&@, `[[1]]`, `2`)", "!Too many arguments: expected 2, found 3"},
      {"nothing(`1`)", "!Call to undefined function nothing"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.expression), c.expected) << c.expression;
}

TEST(JmespathRuntime, ErrorsRenderWithPrefixAndPosition) {
  try {
    // Position 5 is the offset of `add` in "a || add(`1`)", counting from 0.
    search("a || add(`1`)", jmespath::Value());
    FAIL();
  } catch (const jmespath::Error& e) {
    EXPECT_STREQ(e.what(),
                 "Runtime error: Not enough arguments: expected 2, found 1 (at position 5)");
  }
}

TEST(JmespathRuntime, KeepsTheStandardFunctionsAndSearchesTheRoot) {
  // Standard functions keep their own number kinds: abs gives 2.0, while max returns the element 9
  // and to_number gives 7.
  EXPECT_EQ(outcome("[abs(`-2`), max(input), to_number('7')]", R"({"input": [3, 9]})"),
            "[2.0,9,7]");
}

TEST(JmespathRuntime, IsBuiltOnceForAllThreads) {
  // Eight threads race to be first to use the runtime. Each must record the same address that the
  // main thread sees afterwards.
  std::vector<const jmespath::Runtime*> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = &*JMESPATH_RUNTIME; });
  }
  for (std::thread& t : threads) t.join();
  for (const jmespath::Runtime* r : seen) EXPECT_EQ(r, &*JMESPATH_RUNTIME);
}

}  // namespace
}  // namespace kestrune::functions::expression

// The distribution checks with hand-written output expressions.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "functions/check/check_output_expression.h"
#include "functions/expression/test_support.h"

namespace kestrune::functions::check {
namespace {

using expression::testing::input;
using expression::testing::read_json;

// A compiled task whose only part that matters is its output expression.
task::Task with_output(const std::string& output) {
  // Only the output expression varies; the boolean schema and the input `true` merely make the
  // placeholder task valid.
  return read_json<task::Task>(
      R"({"type":"placeholder.scalar.function","input_schema":{"type":"boolean"},"input":true,"output":)" +
      output + "}");
}

// OD02 is reported for 0.25 + output / 2, whose maximum of 0.75 would also fail OD03. So the
// minimum is checked before the maximum.
TEST(ScalarDistribution, SweepsRawScalarsAndScores) {
  const std::string biased = "output expression is biased \u2014 when given raw outputs ranging from 0.0 to 1.0, the ";
  struct Case {
    const char* output;
    ScalarRawShape shape;
    std::optional<std::string> expected;
  } cases[] = {
      {R"({"$special":"output"})", std::nullopt, std::nullopt},
      {R"({"$starlark":"output / 2"})", std::nullopt,
       "OD03: Task [4]: " + biased + "maximum compiled output was 0.5 (expected near 1.0). The output "
       "expression should map the full range of raw task outputs to the full [0, 1] range."},
      {R"({"$starlark":"0.25 + output / 2"})", std::nullopt,
       "OD02: Task [4]: " + biased + "minimum compiled output was 0.25 (expected near 0.0). The output "
       "expression should map the full range of raw task outputs to the full [0, 1] range."},
      // Weighted sums of swept scores reach both ends and average 0.5.
      {R"({"$special":"task_output_weighted_sum"})", 3, std::nullopt},
      // Not a scalar: the kind is another rule's business.
      {R"({"$special":"output"})", 3, std::nullopt},
      {R"({"$starlark":"1 / 0 if output > 0.5 else output"})", std::nullopt,
       "OD01: Task [4]: output expression evaluation failed during distribution check (trial 500): "},
  };
  // A shape of nullopt sweeps raw scalars, while 3 sweeps vectors of three scores.
  for (const auto& c : cases) {
    auto verdict = check_scalar_distribution(4, input("{}"), with_output(c.output), c.shape);
    // An OD01 message ends with the evaluation error's own text, so only its prefix is compared.
    if (c.expected && c.expected->starts_with("OD01")) {
      ASSERT_TRUE(verdict) << c.output;
      EXPECT_TRUE(verdict->starts_with(*c.expected)) << *verdict;
    } else {
      EXPECT_EQ(verdict, c.expected) << c.output;
    }
  }
  // Squares reach 0 and 1 but average about a third.
  auto squared = check_scalar_distribution(0, input("{}"), with_output(R"({"$starlark":"output * output"})"),
                                           std::nullopt);
  // Squares of raw values spread evenly over [0, 1] still reach both 0 and 1. Their mean is 1/3,
  // however, so only the averaging rule OD04 fails.
  ASSERT_TRUE(squared);
  EXPECT_TRUE(squared->starts_with("OD04: Task [0]: output expression is non-uniform \u2014 the average "
                                   "compiled output was 0.333"))
      << *squared;
}

TEST(VectorDistribution, ElementsReachBothEndsAndAverageAboutOneOverN) {
  using Kind = VectorRawShape::Kind;
  struct Case {
    const char* output;
    VectorRawShape shape;
    uint64_t n;
    std::optional<std::string> expected;  // a prefix
  } cases[] = {
      {R"({"$special":"output"})", {Kind::kVectorCompletion, 3}, 3, std::nullopt},
      {R"({"$special":"task_output_l1_normalized"})", {Kind::kMappedScalars, 4}, 4, std::nullopt},
      // Wrong length or kind: success without statistics.
      {R"({"$special":"output"})", {Kind::kVectorCompletion, 3}, 4, std::nullopt},
      {R"({"$starlark":"0.5"})", {Kind::kVectorCompletion, 3}, 3, std::nullopt},
      // No mean window exists for n = 0.
      {R"({"$special":"output"})", {Kind::kVectorCompletion, 0}, 0, std::nullopt},
      // From 500 items on the leading value stays 0.5.
      {R"({"$special":"output"})", {Kind::kVectorFunction, 500}, 500,
       "OD07: Task [1], element [0]: output expression is biased \u2014 when given systematic raw "
       "outputs, the maximum compiled value for this element was 0.5 (expected near 1.0)."},
      {R"({"$starlark":"[x / sum(output) for x in output]"})", {Kind::kMappedScalars, 3}, 3,
       "OD09: Task [1]: output expression fails when all mapped scalar outputs are zero"},
      {R"({"$starlark":"[x / sum(output) for x in output]"})", {Kind::kVectorCompletion, 3}, 3,
       "OD05: Task [1]: output expression evaluation failed during distribution check (trial 0): "},
      {R"({"$starlark":"[0.5 * x + 0.5 / len(output) for x in output]"})", {Kind::kVectorCompletion, 2},
       2,
       "OD06: Task [1], element [0]: output expression is biased \u2014 when given systematic raw "
       "outputs, the minimum compiled value for this element was 0.25 (expected near 0.0)."},
      {R"({"$starlark":"[output[0] * 1.5, 1 - output[0] * 1.5]"})", {Kind::kVectorCompletion, 2}, 2,
       "OD08: Task [1], element [0]:"},
  };
  for (const auto& c : cases) {
    // The element count n is passed apart from the shape. The case with 4 against a shape of 3
    // shows that a mismatch passes without statistics.
    auto verdict = check_vector_distribution(1, input("{}"), with_output(c.output), c.shape, c.n);
    // Here nullopt means the check must pass; otherwise the expected text is a prefix of the
    // verdict.
    if (!c.expected) {
      EXPECT_EQ(verdict, std::nullopt) << c.output;
    } else {
      ASSERT_TRUE(verdict) << c.output;
      EXPECT_TRUE(verdict->starts_with(*c.expected)) << *verdict;
    }
  }
}

// All six elements are 0 or all are 1, depending on output[0], so each averages 0.5 against an
// expected 1/6. The window is written as 0.1666, cut after four places rather than rounded to
// 0.1667.
TEST(VectorDistribution, WritesTheMeanWindowWithFourPlacesDropped) {
  // Every element averages exactly 0.5 under n = 6, far above 1/6.
  auto verdict = check_vector_distribution(
      2, input("{}"), with_output(R"({"$starlark":"[0.0 if output[0] < 0.5 else 1.0] * 6"})"),
      {VectorRawShape::Kind::kVectorCompletion, 6}, 6);
  ASSERT_TRUE(verdict);
  EXPECT_TRUE(verdict->ends_with("(expected near 0.1666). Each element should average around 1/6 "
                                 "when given uniformly distributed raw outputs."))
      << *verdict;
}

}  // namespace
}  // namespace kestrune::functions::check

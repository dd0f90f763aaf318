// The systematic raw outputs of the distribution checks, exactly.
#include "functions/check/check_output_expression.h"

#include <gtest/gtest.h>

#include "decimal/float_conversion.h"
#include "functions/expression/scope.h"
#include "functions/expression/test_support.h"

namespace kestrune::functions::check {
namespace {

// Values as floats: the decimals keep the float's binary value to 28 places,
// so each reads back within an ulp or two of the float the sweep computes.
std::vector<double> floats(const std::vector<kdecimal::Decimal>& xs) {
  // Reading the decimals back as doubles lets the cases below be written as float arithmetic
  // instead of 28-place decimal strings.
  std::vector<double> out;
  for (const auto& x : xs) out.push_back(kdecimal::to_f64(x));
  return out;
}

// Traces for n = 3: the leading position is (i - 1) % 3 and steps = floor(999 / 3) - 1 = 332, so
// trial 4 gives position 0 with value floor(3 / 3) / 332 = 1/332 and the rest (1 - 1/332) / 2
// each; trial 999 gives position 998 % 3 = 2 with min(1, 332 / 332) = 1. Mapped m = 4 at trial 6:
// position 1, steps 248, value 1/248, others 0.001 / 4.
TEST(SystematicOutputs, SweepTheLeadingElement) {
  struct Case {
    bool mapped;
    uint64_t i, n;
    std::vector<double> expected;
  } cases[] = {
      {false, 5, 0, {}},
      {false, 0, 1, {1}},
      {false, 500, 1, {1}},
      {false, 0, 3, {0, 0, 0}},
      // n = 3: 333 trials per position; the leading value climbs by 1/332.
      {false, 1, 3, {0, 0.5, 0.5}},
      {false, 2, 3, {0.5, 0, 0.5}},
      {false, 4, 3, {1.0 / 332, (1 - 1.0 / 332) / 2, (1 - 1.0 / 332) / 2}},
      {false, 999, 3, {0, 0, 1}},
      {false, 1, 2, {0, 1}},
      {false, 999, 2, {1, 0}},
      {true, 0, 1, {0}},
      {true, 999, 1, {1}},
      {true, 333, 1, {333.0 / 999}},
      {true, 0, 2, {0, 0}},
      {true, 1, 2, {0, 0.0005}},
      {true, 6, 4, {0.00025, 1.0 / 248, 0.00025, 0.00025}},
      {true, 5, 0, {}},
  };
  for (const auto& c : cases) {
    auto got = c.mapped ? systematic_map_scalar(c.i, c.n) : systematic_vector(c.i, c.n);
    auto values = floats(got);
    ASSERT_EQ(values.size(), c.expected.size()) << c.mapped << " " << c.i << " " << c.n;
    for (size_t j = 0; j < values.size(); ++j) {
      // The tolerance is relative to the expected value, so an expected zero must come back
      // exactly zero.
      EXPECT_NEAR(values[j], c.expected[j], 4e-16 * c.expected[j])
          << c.mapped << " " << c.i << " " << c.n << " " << j;
    }
  }
  // The decimal holds more digits than a double shows: these are the leading digits of the binary
  // value nearest 1/332.
  EXPECT_EQ(systematic_vector(4, 3)[0].to_string().substr(0, 20), "0.003012048192771084");
}

// From n = 500 the leading value is fixed at 0.5 on every trial after 0, and the other 499
// elements share the remaining 0.5.
TEST(SystematicOutputs, FromFiveHundredTheLeadingValueStaysAtOneHalf) {
  for (uint64_t i : {1u, 7u, 999u}) {
    auto got = systematic_vector(i, 500);
    ASSERT_EQ(got.size(), 500u);
    // Position (i - 1) % 500 holds the leading value; i % 500 is always a different position, so
    // it holds a share, e.g. i = 999 gives 498 and 499.
    EXPECT_EQ(got[(i - 1) % 500].to_string(), "0.5");
    EXPECT_NEAR(kdecimal::to_f64(got[i % 500]), 0.5 / 499, 1e-18);
  }
}

// An output expression that passes the raw output through is not evaluated
// in the sweeps; its verdicts must be the evaluated ones, texts and all.
TEST(Distribution, PassingThroughGivesTheEvaluatedVerdicts) {
  // Shared message prefixes; task index 2 must appear on both roads, though the short road finds
  // its verdict as task 0 and puts the index back in.
  const std::string od06 = "OD06: Task [2], element [0]: output expression is biased \u2014 when given "
                           "systematic raw outputs, the minimum compiled value for this element was ";
  const std::string od07 = "OD07: Task [2], element [0]: output expression is biased \u2014 when given "
                           "systematic raw outputs, the maximum compiled value for this element was ";
  auto od08 = [](std::string mean, std::string near, int n) {
    return "OD08: Task [2], element [0]: output expression is non-uniform \u2014 the average compiled "
           "value for this element was " + mean + " (expected near " + near +
           "). Each element should average around 1/" + std::to_string(n) +
           " when given uniformly distributed raw outputs.";
  };
  // m is the swept raw length and n the expected result length; for a pass-through task m != n
  // means the result never has n elements, so the check ends with success. Unmapped m = 1 always
  // yields 1, so OD06 reports minimum 1; for m = 500 the maximum stays 0.5, giving OD07. Mapped,
  // the lone output averages about 0.5 against 1, and otherwise most trials give 0.001/m, pulling
  // averages below 80% of 1/n.
  struct Case {
    bool mapped;
    uint64_t m, n;
    std::optional<std::string> expected;
  } cases[] = {
      {false, 0, 1, std::nullopt},
      {false, 1, 1, od06 + "1 (expected near 0.0). Each element of the output vector should be able "
                           "to reach values near 0."},
      {false, 1, 2, std::nullopt},
      {false, 2, 2, std::nullopt},
      {false, 3, 3, std::nullopt},
      {false, 7, 7, std::nullopt},
      {false, 7, 8, std::nullopt},
      {false, 500, 500, od07 + "0.5 (expected near 1.0). Each element of the output vector should "
                               "be able to reach values near 1."},
      {true, 0, 1, std::nullopt},
      {true, 1, 1, od08("0.4999999999999999999791833181", "1.0000", 1)},
      {true, 1, 2, std::nullopt},
      {true, 2, 2, od08("0.2507494999999999998638137985", "0.5000", 2)},
      {true, 3, 3, od08("0.1667219999999999999656984450", "0.3333", 3)},
      {true, 7, 7, od08("0.0721222857142857141075388549", "0.1428", 7)},
      {true, 7, 8, std::nullopt},
  };
  // The output expression is the special "output", so passes_through holds and the non-general
  // road skips evaluation.
  const task::Task task{
      task::VectorCompletionTask{{}, {}, expression::Expression::special("output")}};
  const auto input = expression::testing::input("{}");
  for (const auto& c : cases) {
    const VectorRawShape shape{
        c.mapped ? VectorRawShape::Kind::kMappedScalars : VectorRawShape::Kind::kVectorCompletion,
        c.m};
    // The general road evaluates every sweep; both roads must give the same text.
    for (bool general : {true, false}) {
      // Twice: the second answer comes from what the first kept.
      for (int round = 0; round < 2; ++round) {
        // The second round is answered from the thread-local verdict the first round kept.
        EXPECT_EQ(check_vector_distribution(2, input, task, shape, c.n, general), c.expected)
            << c.mapped << " " << c.m << " " << c.n << " " << general;
      }
    }
  }
  for (bool general : {true, false}) {
    // With no shape the results are the fractions i / 999, which reach 0 and 1 and average about
    // 0.5; with three scores the results are vectors, not scalars, so both end with success.
    EXPECT_EQ(check_scalar_distribution(4, input, task, std::nullopt, general), std::nullopt);
    EXPECT_EQ(check_scalar_distribution(4, input, task, 3, general), std::nullopt);
  }
}

// Both roads poll the interrupt once per trial, so stopping at poll 7 fails trial 6 and poll 10
// fails trial 9, with the same text from either road.
TEST(Distribution, AnInterruptEndsBothRoadsAtTheSameSweep) {
  // Statics, since the hook is a lambda that captures nothing.
  static int polls;
  static int stop_at;
  expression::set_interrupt_check([] { return ++polls == stop_at; });
  const task::Task task{
      task::VectorCompletionTask{{}, {}, expression::Expression::special("output")}};
  const auto input = expression::testing::input("{}");
  const VectorRawShape mapped{VectorRawShape::Kind::kMappedScalars, 3};
  const VectorRawShape scores{VectorRawShape::Kind::kVectorCompletion, 3};
  // At poll 1 a mapped sweep fails on trial 0, which gives the bare OD09; a later failure gives
  // OD05 naming the trial.
  const std::pair<int, std::string> expected[] = {
      {1, "OD09"}, {7, "OD05: Task [2]: output expression evaluation failed during distribution check (trial 6): interrupted"}};
  for (bool general : {true, false}) {
    for (const auto& [at, text] : expected) {
      // Reset per case so the poll count starts again from zero.
      polls = 0;
      stop_at = at;
      auto got = check_vector_distribution(2, input, task, at == 1 ? mapped : scores, 3, general);
      ASSERT_TRUE(got);
      EXPECT_TRUE(got->starts_with(text)) << *got;
    }
    polls = 0;
    stop_at = 10;
    EXPECT_EQ(check_scalar_distribution(2, input, task, std::nullopt, general),
              "OD01: Task [2]: output expression evaluation failed during distribution check (trial 9): interrupted");
  }
  // Clears the hook so later tests are never interrupted.
  expression::set_interrupt_check(nullptr);
}

}  // namespace
}  // namespace kestrune::functions::check

// The systematic raw outputs of the distribution checks, exactly.
#include "functions/check/check_output_expression.h"

#include <gtest/gtest.h>

#include "decimal/float_conversion.h"

namespace kestrune::functions::check {
namespace {

// Values as floats: the decimals keep the float's binary value to 28 places,
// so each reads back within an ulp or two of the float the sweep computes.
std::vector<double> floats(const std::vector<kdecimal::Decimal>& xs) {
  std::vector<double> out;
  for (const auto& x : xs) out.push_back(kdecimal::to_f64(x));
  return out;
}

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
      EXPECT_NEAR(values[j], c.expected[j], 4e-16 * c.expected[j])
          << c.mapped << " " << c.i << " " << c.n << " " << j;
    }
  }
  EXPECT_EQ(systematic_vector(4, 3)[0].to_string().substr(0, 20), "0.003012048192771084");
}

TEST(SystematicOutputs, FromFiveHundredTheLeadingValueStaysAtOneHalf) {
  for (uint64_t i : {1u, 7u, 999u}) {
    auto got = systematic_vector(i, 500);
    ASSERT_EQ(got.size(), 500u);
    EXPECT_EQ(got[(i - 1) % 500].to_string(), "0.5");
    EXPECT_NEAR(kdecimal::to_f64(got[i % 500]), 0.5 / 499, 1e-18);
  }
}

}  // namespace
}  // namespace kestrune::functions::check

/*
 * Tests the float-to-decimal conversions and to_f64 against worked values, then checks that each
 * fast conversion gives the same form as its stepwise reference. The worked tables pin the text of
 * each result and, for doubles, the double written back. The agreement tests run from_f64,
 * from_f64_retain and from_f32 beside their stepwise forms over chosen corners with their
 * neighbours and negations, and over large random and patterned sets. Agreement means that
 * mantissa, scale and sign flag are all equal, so an equal value in another form still fails.
 */
#include "decimal/float_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "decimal/test_util.h"

namespace kdecimal {
namespace {

struct F64Case {
  double input;
  const char* decimal;  // nullptr: the conversion fails
  double written_back;
};

// 0.3333333333333333 keeps 16 digits because 3333333333333333 is under 2^52, about 4.5e15, while
// 0.6666666666666666 would need 6666666666666666, which is not, so it drops to 15 digits and
// rounds up to ...667; 4503599627370495.5 rounds up to 2^52 with no places, and 1.449e-28 reaches
// 2e-28 through its stepwise rounding.
TEST(FloatConversion, F64WorkedValues) {
  const double inf = std::numeric_limits<double>::infinity();
  const F64Case cases[] = {
      {0.1, "0.1", 0.1},
      {0.30000000000000004, "0.3", 0.3},
      {0.3333333333333333, "0.3333333333333333", 0.3333333333333333},
      {0.6666666666666666, "0.666666666666667", 0.666666666666667},
      {123.456, "123.456", 123.456},
      {0.00012345678901234567, "0.0001234567890123457", 0.0001234567890123457},
      {9.094947017729282e-13, "0.000000000000909494701772928", 9.09494701772928e-13},
      {4503599627370495.5, "4503599627370496", 4503599627370496.0},
      {100.0, "100", 100.0},
      {1e+20, "100000000000000000000", 1e+20},
      {1e+28, "9999999999999999583119736832", 1e+28},
      {7.922816251426433e+28, "79228162514264328797450928128", 7.922816251426433e+28},
      {1e-28, "0.0000000000000000000000000001", 1.0000000000000001e-28},
      {1.449e-28, "0.0000000000000000000000000002", 2.0000000000000002e-28},
      {9.5e-29, "0.0000000000000000000000000001", 1.0000000000000001e-28},
      {9.4e-29, "0", 0.0},
      {1e-30, "0", 0.0},
      {5e-324, "0", 0.0},
      {-2.5, "-2.5", -2.5},
      {0.0, "0", 0.0},
      {7.922816251426434e+28, nullptr, 0},
      {1e+29, nullptr, 0},
      {1.7976931348623157e+308, nullptr, 0},
      {inf, nullptr, 0},
      {-inf, nullptr, 0},
      {std::nan(""), nullptr, 0},
  };
  for (const F64Case& c : cases) {
    std::optional<Decimal> d = from_f64(c.input);
    if (c.decimal == nullptr) {
      EXPECT_FALSE(d) << c.input;
      continue;
    }
    ASSERT_TRUE(d) << c.input;
    EXPECT_EQ(d->to_string(), c.decimal) << c.input;
    // to_f64 rounds through the scale's power of ten and so does not always return the input:
    // 1e-28 comes back as 1.0000000000000001e-28.
    EXPECT_EQ(to_f64(*d), c.written_back) << c.input;
  }
}

// A magnitude that reads as zero keeps the input's sign in the flag at scale 0, and to_f64 returns
// such a zero as +0.0.
TEST(FloatConversion, SignedZeros) {
  std::optional<Decimal> tiny_negative = from_f64(-1e-30);
  ASSERT_TRUE(tiny_negative);
  EXPECT_TRUE(tiny_negative->is_zero());
  EXPECT_TRUE(tiny_negative->is_sign_negative());
  EXPECT_EQ(tiny_negative->scale(), 0u);
  EXPECT_FALSE(std::signbit(to_f64(*tiny_negative)));

  std::optional<Decimal> negative_zero = from_f64(-0.0);
  ASSERT_TRUE(negative_zero);
  EXPECT_TRUE(negative_zero->is_sign_negative());

  // A signed zero with places is written as -0.0.
  Decimal scaled = *Decimal::from_parts(0, 3, true);
  // With places, to_f64 takes the scaled path, where the zero magnitude is negated by the sign
  // flag, giving -0.0.
  EXPECT_TRUE(std::signbit(to_f64(scaled)));
}

// 2^96 - 1 has no double; the conversion rounds it to 2^96, written 7.922816251426434e+28, which
// from_f64 rejects, so this round trip does not close.
TEST(FloatConversion, LargestMantissaWritesAsNearestDouble) {
  Decimal max = *Decimal::from_parts(Decimal::kMantissaLimit - 1, 0, false);
  EXPECT_EQ(to_f64(max), 7.922816251426434e+28);
  EXPECT_EQ(to_f64(-max), -7.922816251426434e+28);
}

// 1.0f / 3.0f keeps 7 digits because 3333333 is under 2^24 while 33333333 is not; 16777217.0f is
// already 16777216 as a float, and the integer 1e20f is carried in full.
TEST(FloatConversion, F32Values) {
  struct Case {
    float input;
    const char* decimal;
  };
  const Case cases[] = {
      {0.1f, "0.1"},
      {1.0f / 3.0f, "0.3333333"},
      {16777217.0f, "16777216"},
      {1e20f, "100000002004087734272"},
      {-0.5f, "-0.5"},
      {1e-45f, "0"},
      {3.4e38f, nullptr},
      {std::numeric_limits<float>::quiet_NaN(), nullptr},
  };
  for (const Case& c : cases) {
    std::optional<Decimal> d = from_f32(c.input);
    if (c.decimal == nullptr) {
      EXPECT_FALSE(d) << c.input;
    } else {
      ASSERT_TRUE(d) << c.input;
      EXPECT_EQ(d->to_string(), c.decimal) << c.input;
    }
  }
}

TEST(FloatConversion, RetainKeepsTheBinaryDigits) {
  struct Case {
    double input;
    const char* decimal;
  };
  const Case cases[] = {
      {0.5, "0.5"},
      {0.1, "0.1000000000000000055511151231"},
      {0.6666666666666666, "0.6666666666666666296592325123"},
      {1e+20, "100000000000000000000"},
      {1e-30, "0"},
  };
  for (const Case& c : cases) {
    std::optional<Decimal> d = from_f64_retain(c.input);
    ASSERT_TRUE(d) << c.input;
    EXPECT_EQ(d->to_string(), c.decimal) << c.input;
  }
  // 1e29 lies above 2^96 and fails without the reduction as well.
  EXPECT_FALSE(from_f64_retain(1e+29));
}

// Same mantissa, scale and sign flag, or both failing.
::testing::AssertionResult same_form(const std::optional<Decimal>& fast,
                                     const std::optional<Decimal>& stepwise) {
  if (!fast || !stepwise) {
    if (!fast && !stepwise) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << (fast ? fast->to_string() : "none") << " vs "
                                         << (stepwise ? stepwise->to_string() : "none");
  }
  // The fields are compared instead of using operator==, which would accept 1.5 against 1.50.
  if (fast->mantissa() == stepwise->mantissa() && fast->scale() == stepwise->scale() &&
      fast->is_sign_negative() == stepwise->is_sign_negative()) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << fast->to_string() << " vs " << stepwise->to_string();
}

// Each double is also tried as a float, rounded by the cast, so the float pair gets the same
// spread of inputs.
void expect_same_as_stepwise(double x) {
  // The hexfloat output prints the exact bits, so a failing input can be reproduced.
  EXPECT_TRUE(same_form(from_f64(x), from_f64_stepwise(x))) << std::hexfloat << x;
  EXPECT_TRUE(same_form(from_f64_retain(x), from_f64_retain_stepwise(x))) << std::hexfloat << x;
  const auto f = static_cast<float>(x);
  EXPECT_TRUE(same_form(from_f32(f), from_f32_stepwise(f))) << std::hexfloat << f;
}

// The values that pin the rule's corners, with both neighbours of each.
TEST(FloatConversion, FastFormsAgreeOnTheCorners) {
  // The corners include the 2^52 and 2^24 reduction bounds less one half, the zero threshold 8e-29
  // and the 9.4e-29 and 9.5e-29 pair around it, 2^95 and 2^96 at the mantissa limit, and the
  // subnormal boundary.
  const double corners[] = {
      0.1, 0.30000000000000004, 0.6666666666666666, 4503599627370495.5, 4503599627370496.0,
      9007199254740993.0, 1e-28, 1.449e-28, 9.5e-29, 9.4e-29, 8e-29, 1e-30,
      std::ldexp(1.0, 95), std::ldexp(1.0, 96), 7.922816251426433e+28, 1e+28,
      std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(),
      std::ldexp(1.0, -1022) - std::numeric_limits<double>::denorm_min(),
      std::numeric_limits<double>::max(), 0.5, 1.0, 0.0018, 0.4444444444444445, 0.4445, 0.45,
      1.0 / 3.0, 2.0 / 3.0, 123.456, std::ldexp(1.0, 52) - 0.5, std::ldexp(1.0, 24) - 0.5,
      std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 0.0,
  };
  for (double c : corners) {
    // The neighbours lie on both sides of each corner; for 0.0 the lower neighbour is 0.0 itself,
    // and the negations cover the sign flag.
    for (double x : {c, std::nextafter(c, 0.0), std::nextafter(c, HUGE_VAL)}) {
      expect_same_as_stepwise(x);
      expect_same_as_stepwise(-x);
    }
  }
}

// Random doubles over every exponent, dyadic fractions (whose expansions end
// in a 5, the half-up cases), decimals that sit on a ...445 rounding edge, the
// bands near 10^-28 and 2^96, and short decimals.
TEST(FloatConversion, FastFormsAgreeWithTheStepwiseOnes) {
  // The fixed seed makes each run use the same values.
  std::mt19937_64 rng(20251217);
  std::vector<double> xs;
  // Raw bit patterns reach every exponent, including subnormals, infinities and NaN.
  for (int i = 0; i < 60000; ++i) {
    const std::uint64_t bits = rng();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    xs.push_back(x);
  }
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 20000; ++i) {
    xs.push_back(unit(rng));
    xs.push_back(unit(rng) / (1.0 + 9.0 * unit(rng)));
    // 53-bit integers scaled by 2^0 down to 2^-149 give dyadic fractions whose exact expansions
    // end in 5, where half-up rounding decides the result.
    xs.push_back(std::ldexp(static_cast<double>(rng() >> 11), -static_cast<int>(rng() % 150)));
    xs.push_back(std::ldexp(static_cast<double>(rng() % 4096), -static_cast<int>(rng() % 64)));
    // The band 0.5e-28 to 2.5e-28 straddles the zero threshold; the next line spans 2^93 up to
    // just under 2^97, across the 2^96 failure point.
    xs.push_back(1e-28 * (0.5 + 2.0 * unit(rng)));
    xs.push_back(std::ldexp(1.0 + unit(rng), 93 + static_cast<int>(rng() % 4)));
  }
  for (int i = 0; i < 20000; ++i) {
    // d.ddd...d45 or ...445 with 14 to 18 digits and a random exponent.
    char text[64];
    const int digits = 12 + static_cast<int>(rng() % 5);
    const auto lead = static_cast<unsigned long long>(rng() % 900000000000ULL + 100000000000ULL);
    // For instance, lead 123456789012, an odd digits and exponent -20 give the text
    // 12345678901245e-20; strtod returns the nearest double, and both of its neighbours are added.
    std::snprintf(text, sizeof text, "%llu%s5e%d", lead, digits % 2 ? "4" : "44",
                  static_cast<int>(rng() % 60) - 45);
    const double x = std::strtod(text, nullptr);
    xs.push_back(x);
    xs.push_back(std::nextafter(x, 0.0));
    xs.push_back(std::nextafter(x, HUGE_VAL));
  }
  for (int i = 0; i < 20000; ++i) {
    // Short decimals (prices, costs, scores), whose mantissas end in runs of zeros.
    char text[64];
    // Up to six digits times 10^-35 to 10^14, so from_f64 meets mantissas ending in runs of zeros,
    // which its eight-, four- and one-digit loops strip.
    std::snprintf(text, sizeof text, "%llue%d", static_cast<unsigned long long>(rng() % 1000000),
                  static_cast<int>(rng() % 50) - 35);
    xs.push_back(std::strtod(text, nullptr));
  }
  // Every collected value goes through all three pairs of fast and stepwise conversions.
  for (double x : xs) expect_same_as_stepwise(x);
}

}  // namespace
}  // namespace kdecimal

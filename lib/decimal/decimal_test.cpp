/*
 * Unit tests for Decimal built from literals through the parse helper: integer construction, the
 * range checks of from_parts, value comparison across forms, sign handling and both text forms.
 * Table cases print their input on failure.
 */
#include "decimal/decimal.h"

#include <gtest/gtest.h>

#include <limits>

#include "decimal/test_util.h"

namespace kdecimal {
namespace {

using testing::parse;

// The int64 minimum checks that its magnitude 2^63, which no positive int64 holds, comes out
// whole; -7 shows that the mantissa holds the magnitude and the flag holds the sign.
TEST(Decimal, IntegersConvertExactly) {
  EXPECT_EQ(Decimal::from_i64(std::numeric_limits<std::int64_t>::min()).to_string(),
            "-9223372036854775808");
  EXPECT_EQ(Decimal::from_u64(std::numeric_limits<std::uint64_t>::max()).to_string(),
            "18446744073709551615");
  EXPECT_EQ(Decimal::from_i64(-7).mantissa(), 7u);
  EXPECT_TRUE(Decimal::from_i64(-7).is_sign_negative());
  EXPECT_EQ(Decimal::from_i64(0).to_string(), "0");
}

// The mantissa limit is exclusive and the scale limit inclusive: 2^96 and scale 29 fail, while
// 2^96 - 1 at scale 28 with the sign set is accepted.
TEST(Decimal, FromPartsRejectsOutOfRange) {
  EXPECT_FALSE(Decimal::from_parts(Decimal::kMantissaLimit, 0, false));
  EXPECT_FALSE(Decimal::from_parts(1, 29, false));
  ASSERT_TRUE(Decimal::from_parts(Decimal::kMantissaLimit - 1, 28, true));
}

TEST(Decimal, ComparesByValue) {
  struct Case {
    const char* a;
    const char* b;
    int expected;  // sign of a - b
  };
  // The pairs mix scales and signs so that both the inline path of <=> and compare() run; aligning
  // the pairs built from 2^96 - 1 at scales 0, 1, 2 and 28 to one scale would take more than 96
  // bits.
  const Case cases[] = {
      {"1.5", "1.50", 0},
      {"-0", "0.000", 0},
      {"-1", "0.5", -1},
      {"-2", "-1.99", -1},
      {"0.1", "0.1000000000000000000000000001", -1},
      {"79228162514264337593543950335", "7.9228162514264337593543950335", 1},
      {"-0.0000000000000000000000000001", "0", -1},
      {"7.9228162514264337593543950335", "79228162514264337593543950335", -1},
      {"0.0000000000000000000000000001", "79228162514264337593543950335", -1},
      {"-79228162514264337593543950335", "-0.0000000000000000000000000001", -1},
      {"7922816251426433759354395033.5", "792281625142643375935439503.35", 1},
      {"1", "0.9999999999999999999999999999", 1},
  };
  for (const Case& c : cases) {
    auto order = parse(c.a) <=> parse(c.b);
    int sign = order < 0 ? -1 : order > 0 ? 1 : 0;
    EXPECT_EQ(sign, c.expected) << c.a << " vs " << c.b;
    // operator== goes through <=>, so equality must follow the same sign, including for forms such
    // as -0 and 0.000.
    EXPECT_EQ(parse(c.a) == parse(c.b), c.expected == 0) << c.a << " vs " << c.b;
  }
}

TEST(Decimal, AbsAndNegationKeepTheForm) {
  Decimal d = parse("-12.50");
  EXPECT_EQ(d.abs().to_string(), "12.50");
  EXPECT_EQ((-d).to_string(), "12.50");
  EXPECT_EQ((-(-d)).to_string(), "-12.50");
  EXPECT_TRUE((-Decimal()).is_sign_negative());
  EXPECT_TRUE((-Decimal()).is_zero());
}

TEST(Decimal, Text) {
  struct Case {
    const char* value;
    int places;  // -1: the value's own scale
    const char* expected;
  };
  // Fixed places truncate the magnitude: 0.999 at two places gives 0.99 and -1.25 at one gives
  // -1.2, while -0.001 at two places becomes zero and, like -0.00, is written without a sign.
  const Case cases[] = {
      {"-12.50", -1, "-12.50"},
      {"0.001", -1, "0.001"},
      {"-0.00", -1, "0.00"},
      {"0.0000000000000000000000000001", -1, "0.0000000000000000000000000001"},
      {"0.123456", 4, "0.1234"},
      {"0.999", 2, "0.99"},
      {"1.5", 3, "1.500"},
      {"-0.001", 2, "0.00"},
      {"-1.25", 1, "-1.2"},
      {"12", 0, "12"},
      {"12.9", 0, "12"},
  };
  for (const Case& c : cases) {
    Decimal d = parse(c.value);
    std::string text = c.places < 0 ? d.to_string() : d.to_string_fixed(c.places);
    EXPECT_EQ(text, c.expected) << c.value << " places " << c.places;
  }
}

}  // namespace
}  // namespace kdecimal

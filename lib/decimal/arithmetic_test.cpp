#include "decimal/arithmetic.h"

#include <gtest/gtest.h>

#include "decimal/float_conversion.h"
#include "decimal/test_util.h"

namespace kdecimal {
namespace {

using testing::parse;

constexpr const char* kMax = "79228162514264337593543950335";

enum class Op { kAdd, kSub, kMul, kDiv };

struct Case {
  Op op;
  const char* a;
  const char* b;
  const char* expected;  // exact form; nullptr: overflow or division by zero
};

std::optional<Decimal> apply(Op op, const Decimal& a, const Decimal& b) {
  switch (op) {
    case Op::kAdd: return checked_add(a, b);
    case Op::kSub: return checked_sub(a, b);
    case Op::kMul: return checked_mul(a, b);
    case Op::kDiv: return checked_div(a, b);
  }
  return std::nullopt;
}

TEST(Arithmetic, ResultsAndTheirForms) {
  const Case cases[] = {
      {Op::kAdd, "1.5", "1.50", "3.00"},
      {Op::kAdd, "-1", "0.25", "-0.75"},
      {Op::kAdd, "1", "0.0000000000000000000000000001", "1.0000000000000000000000000001"},
      // 29 digits do not fit at scale 28: rounded to 27 places.
      {Op::kAdd, "10", "0.0000000000000000000000000001", "10.000000000000000000000000000"},
      {Op::kAdd, kMax, "0.4", kMax},
      {Op::kAdd, kMax, "0.5", nullptr},  // rounds half to even up to 2^96
      {Op::kAdd, kMax, "1", nullptr},
      {Op::kAdd, "-" "79228162514264337593543950335", "-1", nullptr},
      {Op::kSub, "0.3", "0.30", "0.00"},
      {Op::kSub, "-0.3", "-0.3", "0.0"},
      {Op::kSub, "1", "3.5", "-2.5"},
      {Op::kSub, "-1", kMax, nullptr},
      {Op::kMul, "1.5", "1.5", "2.25"},
      {Op::kMul, "-2", "0.5", "-1.0"},
      {Op::kMul, "0", "-3", "0"},
      {Op::kMul, kMax, "2", nullptr},
      {Op::kMul, kMax, "0.5", "39614081257132168796771975168"},  // ...167.5 rounds to even
      {Op::kMul, "0.3", "0.0000000000000000000000000005", "0.0000000000000000000000000002"},
      {Op::kMul, "0.5", "0.0000000000000000000000000005", "0.0000000000000000000000000002"},
      {Op::kMul, "0.7", "0.0000000000000000000000000005", "0.0000000000000000000000000004"},
      {Op::kMul, "0.1", "0.0000000000000000000000000001", "0.0000000000000000000000000000"},
      {Op::kMul, "0.3333333333333333333333333333", "3", "0.9999999999999999999999999999"},
      {Op::kDiv, "2", "3", "0.6666666666666666666666666667"},
      {Op::kDiv, "1", "3", "0.3333333333333333333333333333"},
      {Op::kDiv, "10", "3", "3.3333333333333333333333333333"},
      {Op::kDiv, "100", "3", "33.333333333333333333333333333"},
      {Op::kDiv, "1", "7", "0.1428571428571428571428571429"},
      {Op::kDiv, "1", "4", "0.25"},
      {Op::kDiv, "-1", "8", "-0.125"},
      {Op::kDiv, "6.0", "2", "3.0"},
      {Op::kDiv, "500.000", "1000", "0.500"},
      {Op::kDiv, "6", "0.5", "12"},
      {Op::kDiv, "0", "-3", "0"},
      {Op::kDiv, "0.0000000000000000000000000025", "10", "0.0000000000000000000000000002"},
      {Op::kDiv, "0.0000000000000000000000000035", "10", "0.0000000000000000000000000004"},
      {Op::kDiv, kMax, "1", kMax},
      {Op::kDiv, kMax, "0.1", nullptr},
      {Op::kDiv, "1", "0", nullptr},
      {Op::kDiv, "1", "0.000", nullptr},
  };
  for (const Case& c : cases) {
    std::optional<Decimal> result = apply(c.op, parse(c.a), parse(c.b));
    std::string label = std::string(c.a) + " op" + std::to_string(static_cast<int>(c.op)) + " " +
                        c.b;
    if (c.expected == nullptr) {
      EXPECT_FALSE(result) << label << " gave " << result->to_string();
      continue;
    }
    ASSERT_TRUE(result) << label;
    EXPECT_EQ(result->to_string(), c.expected) << label;
    EXPECT_FALSE(result->is_zero() && result->is_sign_negative()) << label;
  }
}

TEST(Arithmetic, SumOfReadFloatsIsExact) {
  Decimal sum = *checked_add(*from_f64(0.1), *from_f64(0.2));
  EXPECT_EQ(sum, parse("0.3"));
  EXPECT_EQ(to_f64(sum), 0.3);
}

}  // namespace
}  // namespace kdecimal

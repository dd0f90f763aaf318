/*
 * Tests the checked decimal operations in two ways: a table of cases compared by exact text form,
 * and random operands compared with exact rational arithmetic from Boost.Multiprecision. The table
 * pins down results, scales, zero signs and overflow for chosen edges. The random test rebuilds
 * each operand's exact value, computes the true sum, difference, product or quotient as a
 * rational, and requires the returned mantissa to be its half-even rounding at the returned scale.
 * It also requires that scale to be the largest that fits, and nullopt only when even scale 0
 * overflows.
 */
#include "decimal/arithmetic.h"

#include <gtest/gtest.h>

#include <boost/multiprecision/cpp_int.hpp>
#include <random>

#include "decimal/float_conversion.h"
#include "decimal/test_util.h"

namespace kdecimal {
namespace {

using testing::parse;

// Equals 2^96 - 1, the largest mantissa a decimal can hold, so adding 1, or 0.5 with half-even
// rounding, must overflow.
constexpr const char* kMax = "79228162514264337593543950335";

enum class Op { kAdd, kSub, kMul, kDiv };

struct Case {
  Op op;
  const char* a;
  const char* b;
  const char* expected;  // exact form; nullptr: overflow or division by zero
};

// Sends each Op to its checked operation; the final return is reached only for a value outside the
// four enumerators.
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
    // The label names the operation by its enumerator number, kAdd as 0 through kDiv as 3.
    std::string label = std::string(c.a) + " op" + std::to_string(static_cast<int>(c.op)) + " " +
                        c.b;
    if (c.expected == nullptr) {
      EXPECT_FALSE(result) << label << " gave " << result->to_string();
      continue;
    }
    ASSERT_TRUE(result) << label;
    EXPECT_EQ(result->to_string(), c.expected) << label;
    // No result may be a negative zero: -0.3 - -0.3 must print 0.0, not -0.0.
    EXPECT_FALSE(result->is_zero() && result->is_sign_negative()) << label;
  }
}

TEST(Arithmetic, SumOfReadFloatsIsExact) {
  // The operands are the decimals that from_f64 reads from the doubles 0.1 and 0.2; their decimal
  // sum must equal exactly 0.3 and convert back to the double 0.3.
  Decimal sum = *checked_add(*from_f64(0.1), *from_f64(0.2));
  EXPECT_EQ(sum, parse("0.3"));
  EXPECT_EQ(to_f64(sum), 0.3);
}


// Random operands against exact rational arithmetic: every result must be the
// half-even rounding of the exact value at the result's scale, that scale must
// be the largest that fits, and nullopt only when even scale 0 overflows.
namespace mp = boost::multiprecision;

// Rebuilds the 128-bit mantissa from its two 64-bit halves, because cpp_int is built here from
// std::uint64_t pieces.
mp::cpp_int to_int(Decimal::Mantissa m) {
  mp::cpp_int v = static_cast<std::uint64_t>(m >> 64);
  return (v << 64) | static_cast<std::uint64_t>(m);
}

mp::cpp_int pow10(unsigned n) {
  mp::cpp_int p = 1;
  for (unsigned i = 0; i < n; ++i) p *= 10;
  return p;
}

// The exact value is mantissa / 10^scale, negated when the sign flag is set. A negative zero
// becomes the rational 0, so it compares equal to +0.
mp::cpp_rational exact(const Decimal& d) {
  mp::cpp_rational r(to_int(d.mantissa()), pow10(d.scale()));
  return d.is_sign_negative() ? mp::cpp_rational(-r) : r;
}

// |x| * 10^scale rounded half to even.
mp::cpp_int round_at(const mp::cpp_rational& x, unsigned scale) {
  // q is the truncated integer part and rest lies in [0, 1). For example, 2.5 at scale 0 gives q 2
  // and rest 1/2, and q stays 2 because it is even; 3.5 rounds up to 4.
  mp::cpp_rational scaled = mp::abs(x) * pow10(scale);
  mp::cpp_int q = mp::numerator(scaled) / mp::denominator(scaled);
  mp::cpp_rational rest = scaled - q;
  if (rest > mp::cpp_rational(1, 2) || (rest == mp::cpp_rational(1, 2) && (q & 1) != 0)) ++q;
  return q;
}

Decimal random_decimal(std::mt19937_64& rng) {
  // bits runs from 0 to 96. Keeping the top bits of a random 128-bit value keeps the mantissa
  // below 2^bits, which is at most 2^96. Scale 0 to 28 keeps from_parts from failing, so its
  // result can be dereferenced.
  unsigned bits = static_cast<unsigned>(rng() % 97);
  Decimal::Mantissa m = (static_cast<Decimal::Mantissa>(rng()) << 64) | rng();
  // The bits == 0 case is handled apart because shifting a 128-bit value by 128 is undefined.
  m = bits == 0 ? 0 : m >> (128 - bits);
  return *Decimal::from_parts(m, static_cast<std::uint32_t>(rng() % 29), rng() % 2 == 0);
}

TEST(Arithmetic, AgreesWithExactRationals) {
  // A fixed seed makes every run draw the same operands, so a failure can be reproduced.
  std::mt19937_64 rng(20261216);
  const mp::cpp_int limit = to_int(Decimal::kMantissaLimit);
  for (int i = 0; i < 20000; ++i) {
    Decimal a = random_decimal(rng);
    Decimal b = random_decimal(rng);
    // Before the operations, ordering and equality of the operands must agree with their exact
    // values.
    ASSERT_EQ(a < b, exact(a) < exact(b)) << a.to_string() << " < " << b.to_string();
    ASSERT_EQ(a == b, exact(a) == exact(b)) << a.to_string() << " == " << b.to_string();
    for (Op op : {Op::kAdd, Op::kSub, Op::kMul, Op::kDiv}) {
      // Division by zero is nullopt by contract and is covered in the table, so it is not drawn
      // here.
      if (op == Op::kDiv && b.is_zero()) continue;
      mp::cpp_rational x = op == Op::kAdd   ? exact(a) + exact(b)
                           : op == Op::kSub ? exact(a) - exact(b)
                           : op == Op::kMul ? exact(a) * exact(b)
                                            : exact(a) / exact(b);
      std::optional<Decimal> got = apply(op, a, b);
      std::string label = a.to_string() + " op" + std::to_string(static_cast<int>(op)) + " " +
                          b.to_string();
      // nullopt is accepted only when the exact result, rounded at scale 0, reaches the 2^96
      // limit.
      if (!got) {
        ASSERT_GE(round_at(x, 0), limit) << label;
        continue;
      }
      // The returned mantissa must be the half-even rounding of the exact value at the returned
      // scale. The sign must be negative only for a negative exact value with a non-zero result.
      ASSERT_EQ(to_int(got->mantissa()), round_at(x, got->scale())) << label;
      ASSERT_EQ(got->is_sign_negative(), x < 0 && !got->is_zero()) << label;
      // An inexact result below scale 28 must not have been able to keep one more place: rounding
      // at scale + 1 must reach the limit.
      if (exact(*got) != x && got->scale() < Decimal::kMaxScale) {
        ASSERT_GE(round_at(x, got->scale() + 1), limit) << label << " could keep more places";
      }
    }
  }
}

}  // namespace
}  // namespace kdecimal

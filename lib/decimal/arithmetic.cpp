// Every operation first forms its exact result as num / (den * 10^scale) in
// 512-bit integers (products of two 96-bit mantissas and 10^56 stay far below
// that), or in 128 bits when those suffice, then fit() drops decimal places
// until the rounded mantissa is below 2^96. Rounding always starts from the exact value, never from an already
// rounded one, so no double rounding can occur.
#include "decimal/arithmetic.h"

#include <algorithm>
#include <array>
#include <boost/multiprecision/cpp_int.hpp>

namespace kdecimal {
namespace {

using Wide = boost::multiprecision::uint512_t;
using Mantissa = Decimal::Mantissa;

Wide to_wide(Mantissa m) {
  Wide w = static_cast<std::uint64_t>(m >> 64);
  w <<= 64;
  w |= static_cast<std::uint64_t>(m);
  return w;
}

Mantissa to_mantissa(const Wide& w) {
  Mantissa high = static_cast<std::uint64_t>(w >> 64);
  return (high << 64) | static_cast<std::uint64_t>(w & Wide(~std::uint64_t{0}));
}

Wide pow10(std::uint32_t n) {
  Wide p = 1;
  for (std::uint32_t i = 0; i < n; ++i) p *= 10;
  return p;
}

struct Fitted {
  Wide mantissa;
  std::uint32_t scale;
  bool exact;
};

// The exact value num / (den * 10^scale) at the largest scale <= 28 whose
// half-even rounded mantissa fits; nullopt when not even scale 0 fits.
std::optional<Fitted> fit(const Wide& num, const Wide& den, std::uint32_t scale) {
  static const Wide limit = to_wide(Decimal::kMantissaLimit);
  std::uint32_t drop = scale > Decimal::kMaxScale ? scale - Decimal::kMaxScale : 0;
  // Skip the digits that the truncated quotient already shows to be too many.
  Wide truncated = num / den / pow10(drop);
  while (truncated >= limit && drop < scale) {
    truncated /= 10;
    ++drop;
  }
  for (; drop <= scale; ++drop) {
    Wide divisor = den * pow10(drop);
    Wide q = num / divisor;
    Wide twice_rest = (num % divisor) * 2;
    bool exact = twice_rest == 0;
    if (twice_rest > divisor || (twice_rest == divisor && (q & 1) != 0)) ++q;
    if (q < limit) return Fitted{q, scale - drop, exact};
  }
  return std::nullopt;
}

std::optional<Decimal> make(const std::optional<Fitted>& f, bool negative) {
  if (!f) return std::nullopt;
  return Decimal::from_parts(to_mantissa(f->mantissa), f->scale, negative && f->mantissa != 0);
}

Wide aligned(const Decimal& d, std::uint32_t scale) {
  return to_wide(d.mantissa()) * pow10(scale - d.scale());
}

// Most operands are small enough for native 128-bit arithmetic: narrow_fit()
// is fit() in 128 bits, the same digits dropped and the same rounding, and
// says when a step would need more, so the caller takes the wide path.
using Narrow = unsigned __int128;

constexpr std::uint32_t kNarrowPowers = 39;  // 10^38 < 2^128

constexpr std::array<Narrow, kNarrowPowers> narrow_powers() {
  std::array<Narrow, kNarrowPowers> p{};
  p[0] = 1;
  for (std::uint32_t i = 1; i < kNarrowPowers; ++i) p[i] = p[i - 1] * 10;
  return p;
}
constexpr std::array<Narrow, kNarrowPowers> kNarrowPow10 = narrow_powers();

// m * 10^n for a mantissa m, when it fits; up to 10^9 it always does
// (2^96 * 10^9 < 2^126), so the overflow test is taken only beyond.
bool narrow_scaled(Mantissa m, std::uint32_t n, Narrow& out) {
  if (n <= 9) {
    out = m * static_cast<std::uint32_t>(kNarrowPow10[n]);
    return true;
  }
  return n < kNarrowPowers && !__builtin_mul_overflow(m, kNarrowPow10[n], &out);
}

enum class Narrowed { kFitted, kOverflow, kTooWide };

struct NarrowFitted {
  Narrow mantissa;
  std::uint32_t scale;
  bool exact;
};

Narrowed narrow_fit(Narrow num, Narrow den, std::uint32_t scale, NarrowFitted& out) {
  constexpr Narrow limit = Decimal::kMantissaLimit;
  std::uint32_t drop = scale > Decimal::kMaxScale ? scale - Decimal::kMaxScale : 0;
  if (drop >= kNarrowPowers) return Narrowed::kTooWide;
  for (Narrow truncated = num / den / kNarrowPow10[drop]; truncated >= limit && drop < scale;
       truncated /= 10) {
    ++drop;
  }
  for (; drop <= scale; ++drop) {
    Narrow divisor;
    if (drop >= kNarrowPowers || __builtin_mul_overflow(den, kNarrowPow10[drop], &divisor)) {
      return Narrowed::kTooWide;
    }
    Narrow q = num / divisor;
    const Narrow rest = num % divisor;
    if (rest >> 127) return Narrowed::kTooWide;  // twice the rest would not fit
    const Narrow twice_rest = rest * 2;
    if (twice_rest > divisor || (twice_rest == divisor && (q & 1) != 0)) ++q;
    if (q < limit) {
      out = NarrowFitted{q, scale - drop, twice_rest == 0};
      return Narrowed::kFitted;
    }
  }
  return Narrowed::kOverflow;
}

// num / d with its remainder, for a divisor below 2^64: two hardware
// divisions where the general 128-bit one is a library call.
Narrow divide_small(Narrow num, std::uint64_t d, std::uint64_t& rest) {
#if defined(__x86_64__)
  const auto high = static_cast<std::uint64_t>(num >> 64);
  std::uint64_t low = static_cast<std::uint64_t>(num);
  std::uint64_t r = high % d;
  const std::uint64_t q_high = high / d;
  // r < d, so the quotient of r:low fits in 64 bits.
  asm("divq %[d]" : "+a"(low), "+d"(r) : [d] "rm"(d) : "cc");
  rest = r;
  return (Narrow{q_high} << 64) | low;
#else
  rest = static_cast<std::uint64_t>(num % d);
  return num / d;
#endif
}

// limit * 10^drop for the places a sum or product may need to drop.
constexpr std::array<Narrow, 10> narrow_limits() {
  std::array<Narrow, 10> p{};
  for (std::uint32_t i = 0; i < 10; ++i) p[i] = Decimal::kMantissaLimit * kNarrowPow10[i];
  return p;
}
constexpr std::array<Narrow, 10> kNarrowLimits = narrow_limits();

// fit(num, 1, scale) in 128 bits: sums and products. The fewest places to drop
// are those after which the truncated mantissa fits; one more is dropped only
// when rounding carries it to the limit.
std::optional<Decimal> whole_result(Narrow num, std::uint32_t scale, bool negative) {
  constexpr Narrow limit = Decimal::kMantissaLimit;
  std::uint32_t drop = scale > Decimal::kMaxScale ? scale - Decimal::kMaxScale : 0;
  // limit * 10^9 < 2^128 <= limit * 10^10: no mantissa needs more than ten.
  while (drop < 10 && num >= kNarrowLimits[drop]) ++drop;
  for (; drop <= scale; ++drop) {
    if (drop == 0) return Decimal::from_parts(num, scale, negative && num != 0);
    Narrow q;
    Narrow twice_rest;
    const Narrow divisor = kNarrowPow10[drop];
    if (drop < 20) {
      std::uint64_t rest;
      q = divide_small(num, static_cast<std::uint64_t>(divisor), rest);
      twice_rest = Narrow{rest} * 2;
    } else {
      q = num / divisor;
      twice_rest = (num - q * divisor) * 2;  // below 2 * 10^38 < 2^128
    }
    if (twice_rest > divisor || (twice_rest == divisor && (q & 1) != 0)) ++q;
    if (q < limit) return Decimal::from_parts(q, scale - drop, negative && q != 0);
  }
  return std::nullopt;
}

// The result of fit(num, den, scale) when 128 bits suffice; none otherwise.
std::optional<std::optional<Decimal>> narrow_result(Narrow num, Narrow den, std::uint32_t scale,
                                                    bool negative) {
  if (den == 1) return whole_result(num, scale, negative);
  NarrowFitted f;
  switch (narrow_fit(num, den, scale, f)) {
    case Narrowed::kFitted:
      return Decimal::from_parts(f.mantissa, f.scale, negative && f.mantissa != 0);
    case Narrowed::kOverflow:
      return std::optional<Decimal>();
    case Narrowed::kTooWide:
      break;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Decimal> checked_add(const Decimal& a, const Decimal& b) {
  std::uint32_t scale = std::max(a.scale(), b.scale());
  bool a_neg = a.is_sign_negative();
  if (a.scale() == b.scale() && a_neg == b.is_sign_negative()) {
    // Both below 2^96: the exact sum needs no alignment, and fits or not as it is.
    const Narrow sum = a.mantissa() + b.mantissa();
    if (sum < Decimal::kMantissaLimit) return Decimal::from_parts(sum, scale, a_neg && sum != 0);
  }
  Narrow nx, ny, sum;
  if (narrow_scaled(a.mantissa(), scale - a.scale(), nx) &&
      narrow_scaled(b.mantissa(), scale - b.scale(), ny)) {
    std::optional<std::optional<Decimal>> r;
    if (a_neg != b.is_sign_negative()) {
      r = nx >= ny ? narrow_result(nx - ny, 1, scale, a_neg) : narrow_result(ny - nx, 1, scale, !a_neg);
    } else if (!__builtin_add_overflow(nx, ny, &sum)) {
      r = narrow_result(sum, 1, scale, a_neg);
    }
    if (r) return *r;
  }
  Wide x = aligned(a, scale);
  Wide y = aligned(b, scale);
  if (a_neg == b.is_sign_negative()) return make(fit(x + y, 1, scale), a_neg);
  if (x >= y) return make(fit(x - y, 1, scale), a_neg);
  return make(fit(y - x, 1, scale), !a_neg);
}

std::optional<Decimal> checked_sub(const Decimal& a, const Decimal& b) {
  return checked_add(a, -b);
}

std::optional<Decimal> checked_mul(const Decimal& a, const Decimal& b) {
  const bool negative = a.is_sign_negative() != b.is_sign_negative();
  Narrow product;
  if (!__builtin_mul_overflow(a.mantissa(), b.mantissa(), &product)) {
    if (auto r = narrow_result(product, 1, a.scale() + b.scale(), negative)) return *r;
  }
  Wide wide = to_wide(a.mantissa()) * to_wide(b.mantissa());
  return make(fit(wide, 1, a.scale() + b.scale()), negative);
}

std::optional<Decimal> checked_div(const Decimal& a, const Decimal& b) {
  if (b.is_zero()) return std::nullopt;
  const bool negative = a.is_sign_negative() != b.is_sign_negative();
  // At scale 28 the quotient's mantissa is a * 10^(28 + b.scale - a.scale) / b.
  std::uint32_t shift = Decimal::kMaxScale + b.scale() - a.scale();
  // An exact quotient keeps no more places than the operands ask for.
  std::uint32_t ideal = a.scale() > b.scale() ? a.scale() - b.scale() : 0;
  auto trim = [ideal](auto& f) {
    if (!f.exact) return;
    while (f.scale > ideal && f.mantissa % 10 == 0) {
      f.mantissa /= 10;
      --f.scale;
    }
  };
  Narrow num;
  NarrowFitted narrow;
  if (narrow_scaled(a.mantissa(), shift, num)) {
    switch (narrow_fit(num, b.mantissa(), Decimal::kMaxScale, narrow)) {
      case Narrowed::kFitted:
        trim(narrow);
        return Decimal::from_parts(narrow.mantissa, narrow.scale, negative && narrow.mantissa != 0);
      case Narrowed::kOverflow:
        return std::nullopt;
      case Narrowed::kTooWide:
        break;
    }
  }
  std::optional<Fitted> f =
      fit(to_wide(a.mantissa()) * pow10(shift), to_wide(b.mantissa()), Decimal::kMaxScale);
  if (f) trim(*f);
  return make(f, negative);
}

}  // namespace kdecimal

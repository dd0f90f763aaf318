// Every operation first forms its exact result as num / (den * 10^scale) in
// 512-bit integers (products of two 96-bit mantissas and 10^56 stay far below
// that), then fit() drops decimal places until the rounded mantissa is below
// 2^96. Rounding always starts from the exact value, never from an already
// rounded one, so no double rounding can occur.
#include "decimal/arithmetic.h"

#include <algorithm>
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

// Sums whose aligned operands fit 128 bits, as most do, take native
// arithmetic: the same digits dropped and the same rounding as fit() with
// den = 1, without 512-bit divisions.
using Narrow = unsigned __int128;

constexpr Narrow narrow_pow10(std::uint32_t n) {
  Narrow p = 1;
  for (std::uint32_t i = 0; i < n; ++i) p *= 10;
  return p;
}

bool narrow_aligned(const Decimal& d, std::uint32_t scale, Narrow& out) {
  return !__builtin_mul_overflow(d.mantissa(), narrow_pow10(scale - d.scale()), &out);
}

std::optional<Decimal> narrow_fit(Narrow num, std::uint32_t scale, bool negative) {
  constexpr Narrow limit = Decimal::kMantissaLimit;
  std::uint32_t drop = 0;
  for (Narrow truncated = num; truncated >= limit && drop < scale; truncated /= 10) ++drop;
  for (; drop <= scale; ++drop) {
    const Narrow divisor = narrow_pow10(drop);
    Narrow q = num / divisor;
    const Narrow twice_rest = (num % divisor) * 2;
    if (twice_rest > divisor || (twice_rest == divisor && (q & 1) != 0)) ++q;
    if (q < limit) return Decimal::from_parts(q, scale - drop, negative && q != 0);
  }
  return std::nullopt;
}

}  // namespace

std::optional<Decimal> checked_add(const Decimal& a, const Decimal& b) {
  std::uint32_t scale = std::max(a.scale(), b.scale());
  Narrow nx, ny;
  if (narrow_aligned(a, scale, nx) && narrow_aligned(b, scale, ny)) {
    const bool negative = a.is_sign_negative();
    Narrow sum;
    if (negative != b.is_sign_negative()) {
      return nx >= ny ? narrow_fit(nx - ny, scale, negative) : narrow_fit(ny - nx, scale, !negative);
    }
    if (!__builtin_add_overflow(nx, ny, &sum)) return narrow_fit(sum, scale, negative);
  }
  Wide x = aligned(a, scale);
  Wide y = aligned(b, scale);
  bool a_neg = a.is_sign_negative();
  if (a_neg == b.is_sign_negative()) return make(fit(x + y, 1, scale), a_neg);
  if (x >= y) return make(fit(x - y, 1, scale), a_neg);
  return make(fit(y - x, 1, scale), !a_neg);
}

std::optional<Decimal> checked_sub(const Decimal& a, const Decimal& b) {
  return checked_add(a, -b);
}

std::optional<Decimal> checked_mul(const Decimal& a, const Decimal& b) {
  Wide product = to_wide(a.mantissa()) * to_wide(b.mantissa());
  return make(fit(product, 1, a.scale() + b.scale()),
              a.is_sign_negative() != b.is_sign_negative());
}

std::optional<Decimal> checked_div(const Decimal& a, const Decimal& b) {
  if (b.is_zero()) return std::nullopt;
  // At scale 28 the quotient's mantissa is a * 10^(28 + b.scale - a.scale) / b.
  std::uint32_t shift = Decimal::kMaxScale + b.scale() - a.scale();
  std::optional<Fitted> f = fit(to_wide(a.mantissa()) * pow10(shift), to_wide(b.mantissa()),
                                Decimal::kMaxScale);
  std::uint32_t ideal = a.scale() > b.scale() ? a.scale() - b.scale() : 0;
  if (f && f->exact) {
    while (f->scale > ideal && f->mantissa % 10 == 0) {
      f->mantissa /= 10;
      --f->scale;
    }
  }
  return make(f, a.is_sign_negative() != b.is_sign_negative());
}

}  // namespace kdecimal

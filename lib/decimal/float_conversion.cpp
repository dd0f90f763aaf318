// Float -> decimal works on the exact significand m and binary exponent e
// (|x| = m * 2^e): the power of two is traded for a power of ten inside a
// 96-bit mantissa, dropping low bits only when 5 * M would not fit, then the
// scale is brought into range by half-up rounding one digit per step. The step
// order is observable (1.449e-28 reads as 2e-28), so it must not be fused into
// one rounding.
#include "decimal/float_conversion.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace kdecimal {
namespace {

using Mantissa = Decimal::Mantissa;

struct Binary {
  bool negative;
  std::uint64_t significand;
  int exponent;
};

struct Format {
  Mantissa reduce_bound;  // 0: no reduction of excess precision
};

constexpr Mantissa kTopBit = Mantissa{1} << 95;

// Divides by ten, rounding the magnitude half up; in 64 bits once the value
// fits, where dividing by a constant needs no library call.
Mantissa div10_half_up(Mantissa m) {
  if (m <= UINT64_MAX) {
    const auto narrow = static_cast<std::uint64_t>(m);
    return narrow / 10 + (narrow % 10 >= 5 ? 1 : 0);
  }
  return m / 10 + (m % 10 >= 5 ? 1 : 0);
}

std::optional<Decimal> from_binary(const Binary& b, Format format) {
  Mantissa m = b.significand;
  int k = b.exponent;
  for (int i = b.exponent; i < 0; ++i) {
    if (m % 2 == 0 || m * 5 >= Decimal::kMantissaLimit) {
      m >>= 1;
      ++k;
    } else {
      m *= 5;
    }
  }
  for (int i = 0; i < b.exponent; ++i) {
    if (m & kTopBit) return std::nullopt;
    m <<= 1;
    --k;
  }
  for (; k < -static_cast<int>(Decimal::kMaxScale); ++k) {
    if (m / 10 == 0) return Decimal::from_parts(0, 0, b.negative);
    m = div10_half_up(m);
  }
  for (; format.reduce_bound != 0 && k < 0 && m >= format.reduce_bound; ++k) m = div10_half_up(m);
  for (; k < 0 && m % 10 == 0; ++k) m /= 10;
  return Decimal::from_parts(m, static_cast<std::uint32_t>(-k), b.negative);
}

Binary split(double x) {
  std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  int biased = static_cast<int>((bits >> 52) & 0x7ff);
  bool negative = (bits >> 63) != 0;
  if (biased == 0) return {negative, fraction, -1074};
  return {negative, fraction | (std::uint64_t{1} << 52), biased - 1075};
}

Binary split(float x) {
  std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
  std::uint32_t fraction = bits & ((std::uint32_t{1} << 23) - 1);
  int biased = static_cast<int>((bits >> 23) & 0xff);
  bool negative = (bits >> 31) != 0;
  if (biased == 0) return {negative, fraction, -149};
  return {negative, fraction | (std::uint32_t{1} << 23), biased - 150};
}

template <class Float>
std::optional<Decimal> convert(Float x, Format format) {
  if (!std::isfinite(x)) return std::nullopt;
  if (x == 0) return Decimal::from_parts(0, 0, std::signbit(x));
  return from_binary(split(x), format);
}

double pow10_by_squaring(std::uint32_t exponent) {
  double result = 1.0;
  double power = 10.0;
  for (; exponent != 0; exponent >>= 1) {
    if (exponent & 1) result *= power;
    power *= power;
  }
  return result;
}

}  // namespace

std::optional<Decimal> from_f64(double x) {
  return convert(x, Format{Mantissa{1} << 52});
}

std::optional<Decimal> from_f32(float x) { return convert(x, Format{Mantissa{1} << 24}); }

std::optional<Decimal> from_f64_retain(double x) { return convert(x, Format{0}); }

double to_f64(const Decimal& d) {
  double magnitude;
  if (d.scale() == 0) {
    if (d.is_zero()) return 0.0;
    magnitude = static_cast<double>(d.mantissa());
  } else {
    Mantissa p = 1;
    for (std::uint32_t i = 0; i < d.scale(); ++i) p *= 10;
    double i = static_cast<double>(d.mantissa() / p);
    double f = static_cast<double>(d.mantissa() % p) / static_cast<double>(p);
    if (f == 0) {
      magnitude = i;
    } else {
      double w = pow10_by_squaring(d.scale());
      magnitude = std::round((i + f) * w) / w;
    }
  }
  return d.is_sign_negative() ? -magnitude : magnitude;
}

}  // namespace kdecimal

// Float -> decimal works on the exact significand m and binary exponent e
// (|x| = m * 2^e): the power of two is traded for a power of ten inside a
// 96-bit mantissa, dropping low bits only when 5 * M would not fit, then the
// scale is brought into range by half-up rounding one digit per step. The step
// order is observable (1.449e-28 reads as 2e-28), so it must not be fused into
// one rounding of the exact value.
//
// The stepwise forms below do exactly that and stay as the reference. The fast
// forms take the same steps in bulk: runs of exact halvings and of
// multiplications by five at once, the truncating steps branch-free, and j
// half-up steps of one digit as one division, since they round up exactly when
// the dropped digits reach 44...45 (j digits): floor((M + 55...5) / 10^j).
#include "decimal/float_conversion.h"

#include <algorithm>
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

std::optional<Decimal> from_binary_stepwise(const Binary& b, Format format) {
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
std::optional<Decimal> convert_stepwise(Float x, Format format) {
  if (!std::isfinite(x)) return std::nullopt;
  if (x == 0) return Decimal::from_parts(0, 0, std::signbit(x));
  return from_binary_stepwise(split(x), format);
}

// Powers of ten up to 10^29, the first beyond every mantissa, and the sums
// 55...5 of j fives that turn j half-up steps into one division.
struct Powers {
  Mantissa ten[30];
  Mantissa fives[30];
};

constexpr Powers make_powers() {
  Powers p{};
  p.ten[0] = 1;
  p.fives[0] = 0;
  for (int j = 1; j < 30; ++j) {
    p.ten[j] = p.ten[j - 1] * 10;
    p.fives[j] = p.fives[j - 1] * 10 + 5;
  }
  return p;
}

constexpr Powers kPowers = make_powers();
constexpr int kMaxDigitSteps = 29;

// j half-up steps of one digit each; from 30 steps on every mantissa is gone.
Mantissa round_digits(Mantissa m, int j) {
  if (j == 0) return m;
  if (j > kMaxDigitSteps) return 0;
  const Mantissa n = m + kPowers.fives[j];
  if (n <= UINT64_MAX && j <= 19) {
    return static_cast<std::uint64_t>(n) / static_cast<std::uint64_t>(kPowers.ten[j]);
  }
  return n / kPowers.ten[j];
}

// The number of significant bits of M.
int width(Mantissa m) {
  const auto high = static_cast<std::uint64_t>(m >> 64);
  return high != 0 ? 128 - std::countl_zero(high) : 64 - std::countl_zero(static_cast<std::uint64_t>(m));
}

// Mantissas from which 5 * M no longer fits: M >= ceil(2^96 / 5).
constexpr Mantissa kNoFifth = (Decimal::kMantissaLimit + 4) / 5;
constexpr int kMaxFifths = 41;  // 5^41 * 1 >= kNoFifth: no odd mantissa takes more

// fifths.power[c] = 5^c; fifths.from[c] = the least odd M with M * 5^c >= kNoFifth.
struct Fifths {
  Mantissa power[kMaxFifths + 1];
  Mantissa from[kMaxFifths + 1];
};

constexpr Fifths make_fifths() {
  Fifths f{};
  f.power[0] = 1;
  f.from[0] = kNoFifth;
  for (int c = 1; c <= kMaxFifths; ++c) {
    f.power[c] = f.power[c - 1] * 5;
    f.from[c] = (kNoFifth + f.power[c] - 1) / f.power[c];
  }
  return f;
}

constexpr Fifths kFifths = make_fifths();

// The position of M's lowest set bit at or above `from` (< 64); M has one there.
int lowest_bit_from(Mantissa m, int from) {
  const auto low = static_cast<std::uint64_t>(m) & (~std::uint64_t{0} << from);
  return low != 0 ? std::countr_zero(low) : 64 + std::countr_zero(static_cast<std::uint64_t>(m >> 64));
}

// Fifths that take an odd M < kNoFifth to kNoFifth or beyond.
int fifths_to_reach(Mantissa m, int from) {
  while (m < kFifths.from[from]) ++from;
  return from;
}

// The binary-to-decimal trade of the stepwise form for a negative exponent,
// `steps` = -e steps in all: returns M with |x| ~ M * 10^k. The steps come in
// runs: an odd M under kNoFifth is multiplied by five until it is not (it stays
// odd), then halved until it is odd and under kNoFifth again; each run is taken
// at once.
Mantissa trade_powers(std::uint64_t significand, int steps, int& k) {
  const int zeros = std::min(std::countr_zero(significand), steps);
  k += zeros;
  steps -= zeros;
  Mantissa m = significand >> zeros;
  if (steps == 0) return m;
  // Fewer fifths than this cannot reach kNoFifth from below 2^53.
  int fifths = fifths_to_reach(m, 17);
  while (true) {
    if (fifths >= steps) return m * kFifths.power[steps];
    m *= kFifths.power[fifths];
    steps -= fifths;
    // kNoFifth <= M < 5 * kNoFifth < 8 * kNoFifth: one to three halvings bring it
    // under, then its trailing zeros go too.
    const int under = 1 + (m >= 2 * kNoFifth) + (m >= 4 * kNoFifth);
    const int halvings = lowest_bit_from(m, under);
    if (halvings >= steps) {
      k += steps;
      return m >> steps;
    }
    m >>= halvings;
    k += halvings;
    steps -= halvings;
    fifths = fifths_to_reach(m, 1);
  }
}

std::optional<Decimal> from_binary(const Binary& b, Format format) {
  if (b.exponent >= 0) {
    // An integer: the stepwise form only doubles, failing once 2^96 is reached.
    const int width = 64 - std::countl_zero(b.significand);
    if (width + b.exponent > 96) return std::nullopt;
    return Decimal::from_parts(Mantissa{b.significand} << b.exponent, 0, b.negative);
  }
  int k = b.exponent;
  Mantissa m = trade_powers(b.significand, -b.exponent, k);
  const int limit = -static_cast<int>(Decimal::kMaxScale);
  if (k < limit) {
    // The stepwise form gives zero at the first step that starts below 10.
    const int steps = limit - k;
    const Mantissa before_last = round_digits(m, steps - 1);
    if (before_last < 10) return Decimal::from_parts(0, 0, b.negative);
    m = (before_last + 5) / 10;
    k = limit;
  }
  if (format.reduce_bound != 0 && k < 0 && m >= format.reduce_bound) {
    // Fewest further steps that bring M under the bound, or to no places:
    // j steps leave M + 55...5 < bound * 10^j. No j with bound * 10^j <= M
    // does, so the search starts at the last j the bit widths show that of
    // (77 / 256 is just under log10 2).
    const int spare = width(m) - 1 - width(format.reduce_bound);
    int j = std::clamp((spare * 77) >> 8, 1, std::max(1, -k));
    while (j < -k) {
      const Mantissa scaled = format.reduce_bound * kPowers.ten[j];
      if (scaled > Decimal::kMantissaLimit * 2 || m + kPowers.fives[j] < scaled) break;
      ++j;
    }
    m = round_digits(m, j);
    k += j;
  }
  // M is at least 1 here: no step above leaves zero.
  if (m <= UINT64_MAX) {
    auto narrow = static_cast<std::uint64_t>(m);
    // Zeros dropped eight and four at a time first: a short value's mantissa
    // carries a dozen.
    for (; k <= -8 && narrow % 100000000 == 0; k += 8) narrow /= 100000000;
    for (; k <= -4 && narrow % 10000 == 0; k += 4) narrow /= 10000;
    for (; k < 0 && narrow % 10 == 0; ++k) narrow /= 10;
    m = narrow;
  } else {
    // An odd mantissa has no zero to drop: spare the wide remainder.
    for (; k < 0 && (m & 1) == 0 && m % 10 == 0; ++k) m /= 10;
  }
  return Decimal::from_parts(m, static_cast<std::uint32_t>(-k), b.negative);
}

// Below this every magnitude reads as zero: its trade ends under 10^-28 and
// the step from 10^-29 to 10^-28 starts below 9.
template <class Float>
constexpr Float kZeroBelow = static_cast<Float>(8e-29);

template <class Float>
std::optional<Decimal> convert(Float x, Format format) {
  if (!std::isfinite(x)) return std::nullopt;
  if (std::fabs(x) < kZeroBelow<Float>) return Decimal::from_parts(0, 0, std::signbit(x));
  return from_binary(split(x), format);
}

constexpr double pow10_by_squaring(std::uint32_t exponent) {
  double result = 1.0;
  double power = 10.0;
  for (; exponent != 0; exponent >>= 1) {
    if (exponent & 1) result *= power;
    power *= power;
  }
  return result;
}

// The scales' powers as doubles, formed by squaring as written out.
struct ScalePowers {
  double of[Decimal::kMaxScale + 1];
};

constexpr ScalePowers make_scale_powers() {
  ScalePowers p{};
  for (std::uint32_t s = 0; s <= Decimal::kMaxScale; ++s) p.of[s] = pow10_by_squaring(s);
  return p;
}

constexpr ScalePowers kScalePowers = make_scale_powers();

}  // namespace

std::optional<Decimal> from_f64(double x) {
  return convert(x, Format{Mantissa{1} << 52});
}

std::optional<Decimal> from_f32(float x) { return convert(x, Format{Mantissa{1} << 24}); }

std::optional<Decimal> from_f64_retain(double x) { return convert(x, Format{0}); }

std::optional<Decimal> from_f64_stepwise(double x) {
  return convert_stepwise(x, Format{Mantissa{1} << 52});
}

std::optional<Decimal> from_f32_stepwise(float x) {
  return convert_stepwise(x, Format{Mantissa{1} << 24});
}

std::optional<Decimal> from_f64_retain_stepwise(double x) {
  return convert_stepwise(x, Format{0});
}

double to_f64(const Decimal& d) {
  double magnitude;
  if (d.scale() == 0) {
    if (d.is_zero()) return 0.0;
    magnitude = static_cast<double>(d.mantissa());
  } else {
    const Mantissa p = kPowers.ten[d.scale()];
    Mantissa whole, rest;
    if (d.mantissa() < p) {
      whole = 0;
      rest = d.mantissa();
    } else if (d.mantissa() <= UINT64_MAX && p <= UINT64_MAX) {
      const auto m = static_cast<std::uint64_t>(d.mantissa());
      whole = m / static_cast<std::uint64_t>(p);
      rest = m % static_cast<std::uint64_t>(p);
    } else {
      whole = d.mantissa() / p;
      rest = d.mantissa() % p;
    }
    double i = static_cast<double>(whole);
    double f = static_cast<double>(rest) / static_cast<double>(p);
    if (f == 0) {
      magnitude = i;
    } else {
      double w = kScalePowers.of[d.scale()];
      magnitude = std::round((i + f) * w) / w;
    }
  }
  return d.is_sign_negative() ? -magnitude : magnitude;
}

}  // namespace kdecimal

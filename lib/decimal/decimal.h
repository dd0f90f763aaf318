// The exact decimal number: a sign flag, an unsigned 96-bit mantissa and a
// scale of 0..28; the value is mantissa / 10^scale, negated when the flag is
// set. Invariants: mantissa < 2^96 and scale <= 28 for every constructed value.
// One value may have several forms (1.5 and 1.50, +0 and -0); equality and
// ordering compare values, not forms. Conversions from and to binary floating
// point live in float_conversion.h, rounded arithmetic in arithmetic.h.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace kdecimal {

class Decimal {
 public:
  using Mantissa = unsigned __int128;

  static constexpr std::uint32_t kMaxScale = 28;
  // Exclusive upper bound of the mantissa.
  static constexpr Mantissa kMantissaLimit = Mantissa{1} << 96;

  // Positive zero, scale 0.
  constexpr Decimal() = default;

  static Decimal from_i64(std::int64_t value);
  static Decimal from_u64(std::uint64_t value);
  // Fails when the mantissa or the scale is out of range.
  static std::optional<Decimal> from_parts(Mantissa mantissa, std::uint32_t scale, bool negative);

  Mantissa mantissa() const { return mantissa_; }
  std::uint32_t scale() const { return scale_; }
  // The sign flag, set for negative values and for a negative zero.
  bool is_sign_negative() const { return negative_; }
  bool is_zero() const { return mantissa_ == 0; }

  Decimal abs() const;
  Decimal operator-() const;

  // Plain notation with exactly scale() fractional digits ("-12.50"); a zero is
  // written without a sign.
  std::string to_string() const;
  // Plain notation with exactly `places` fractional digits: further digits are
  // dropped, not rounded, missing ones padded with zeros.
  std::string to_string_fixed(std::uint32_t places) const;

  friend bool operator==(const Decimal& a, const Decimal& b) { return (a <=> b) == 0; }
  // Weak: 1.5 and 1.50 are equivalent but not the same form. Two non-negative
  // forms of one scale, the common case of sums and bounds, compare inline.
  friend std::weak_ordering operator<=>(const Decimal& a, const Decimal& b) {
    if (a.scale_ == b.scale_ && !a.negative_ && !b.negative_) return a.mantissa_ <=> b.mantissa_;
    return compare(a, b);
  }

 private:
  static std::weak_ordering compare(const Decimal& a, const Decimal& b);

  Decimal(Mantissa mantissa, std::uint32_t scale, bool negative)
      : mantissa_(mantissa), scale_(static_cast<std::uint8_t>(scale)), negative_(negative) {}

  Mantissa mantissa_ = 0;
  std::uint8_t scale_ = 0;
  bool negative_ = false;
};

}  // namespace kdecimal

// Construction, comparison and text of decimals. Comparison aligns both
// mantissas to the larger scale in 128 bits; an alignment that overflows them
// already decides the order, since the other mantissa is below 2^96.
#include "decimal/decimal.h"

#include <algorithm>
#include <array>

namespace kdecimal {
namespace {

constexpr std::uint32_t kPowers = 29;  // 10^0 .. 10^28, every scale difference

constexpr std::array<Decimal::Mantissa, kPowers> make_powers() {
  std::array<Decimal::Mantissa, kPowers> p{};
  p[0] = 1;
  for (std::uint32_t i = 1; i < kPowers; ++i) p[i] = p[i - 1] * 10;
  return p;
}
constexpr std::array<Decimal::Mantissa, kPowers> kPow10 = make_powers();

std::weak_ordering compare_magnitude(const Decimal& a, const Decimal& b) {
  if (a.scale() == b.scale()) return a.mantissa() <=> b.mantissa();
  // The operand of fewer places is scaled up; when that leaves 128 bits it is
  // the larger, since the other mantissa is below 2^96.
  const bool a_fewer = a.scale() < b.scale();
  const Decimal& fewer = a_fewer ? a : b;
  const Decimal& more = a_fewer ? b : a;
  Decimal::Mantissa scaled;
  std::weak_ordering order = std::weak_ordering::greater;
  if (!__builtin_mul_overflow(fewer.mantissa(), kPow10[more.scale() - fewer.scale()], &scaled)) {
    order = scaled <=> more.mantissa();
  }
  return a_fewer ? order : 0 <=> order;
}

std::string digits_of(Decimal::Mantissa m) {
  std::string out;
  do {
    out.push_back(static_cast<char>('0' + static_cast<int>(m % 10)));
    m /= 10;
  } while (m != 0);
  std::reverse(out.begin(), out.end());
  return out;
}

// Joins integer digits and fractional digits, adding the sign only when a
// non-zero digit is shown.
std::string join(bool negative, std::string digits, std::uint32_t scale, std::uint32_t places) {
  if (digits.size() <= scale) digits.insert(0, scale + 1 - digits.size(), '0');
  std::string integer = digits.substr(0, digits.size() - scale);
  std::string fraction = digits.substr(digits.size() - scale);
  if (fraction.size() > places) fraction.resize(places);
  fraction.append(places - fraction.size(), '0');
  bool shows_nonzero = std::any_of(integer.begin(), integer.end(), [](char c) { return c != '0'; }) ||
                       std::any_of(fraction.begin(), fraction.end(), [](char c) { return c != '0'; });
  std::string out = negative && shows_nonzero ? "-" : "";
  out += integer;
  if (places > 0) out += "." + fraction;
  return out;
}

}  // namespace

Decimal Decimal::from_i64(std::int64_t value) {
  // Negating in unsigned arithmetic keeps INT64_MIN exact.
  std::uint64_t magnitude =
      value < 0 ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
  return Decimal(magnitude, 0, value < 0);
}

Decimal Decimal::from_u64(std::uint64_t value) { return Decimal(value, 0, false); }

std::optional<Decimal> Decimal::from_parts(Mantissa mantissa, std::uint32_t scale, bool negative) {
  if (mantissa >= kMantissaLimit || scale > kMaxScale) return std::nullopt;
  return Decimal(mantissa, scale, negative);
}

Decimal Decimal::abs() const { return Decimal(mantissa_, scale_, false); }

Decimal Decimal::operator-() const { return Decimal(mantissa_, scale_, !negative_); }

std::string Decimal::to_string() const { return to_string_fixed(scale_); }

std::string Decimal::to_string_fixed(std::uint32_t places) const {
  return join(negative_, digits_of(mantissa_), scale_, places);
}

std::weak_ordering Decimal::compare(const Decimal& a, const Decimal& b) {
  bool a_neg = a.negative_ && !a.is_zero();
  bool b_neg = b.negative_ && !b.is_zero();
  if (a_neg != b_neg) return a_neg ? std::weak_ordering::less : std::weak_ordering::greater;
  std::weak_ordering magnitude = compare_magnitude(a, b);
  return a_neg ? 0 <=> magnitude : magnitude;
}

}  // namespace kdecimal

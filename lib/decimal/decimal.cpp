// Construction, comparison and text of decimals. Comparison aligns both
// mantissas to the larger scale, in 128 bits when that does not overflow and
// otherwise in 256 bits, where no alignment can (2^96 * 10^28 < 2^190).
#include "decimal/decimal.h"

#include <algorithm>
#include <boost/multiprecision/cpp_int.hpp>

namespace kdecimal {
namespace {

using Wide = boost::multiprecision::uint256_t;

Wide to_wide(Decimal::Mantissa m) {
  Wide w = static_cast<std::uint64_t>(m >> 64);
  w <<= 64;
  w |= static_cast<std::uint64_t>(m);
  return w;
}

Wide aligned(const Decimal& d, std::uint32_t scale) {
  Wide w = to_wide(d.mantissa());
  for (std::uint32_t s = d.scale(); s < scale; ++s) w *= 10;
  return w;
}

std::weak_ordering compare_magnitude(const Decimal& a, const Decimal& b) {
  std::uint32_t scale = std::max(a.scale(), b.scale());
  // Most alignments fit 128 bits; only those that do not take the wide path.
  Decimal::Mantissa nx = a.mantissa(), ny = b.mantissa();
  bool narrow = true;
  for (std::uint32_t s = a.scale(); narrow && s < scale; ++s) {
    narrow = !__builtin_mul_overflow(nx, 10, &nx);
  }
  for (std::uint32_t s = b.scale(); narrow && s < scale; ++s) {
    narrow = !__builtin_mul_overflow(ny, 10, &ny);
  }
  if (narrow) return nx <=> ny;
  Wide x = aligned(a, scale);
  Wide y = aligned(b, scale);
  if (x < y) return std::weak_ordering::less;
  if (x > y) return std::weak_ordering::greater;
  return std::weak_ordering::equivalent;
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

bool operator==(const Decimal& a, const Decimal& b) { return (a <=> b) == 0; }

std::weak_ordering operator<=>(const Decimal& a, const Decimal& b) {
  bool a_neg = a.negative_ && !a.is_zero();
  bool b_neg = b.negative_ && !b.is_zero();
  if (a_neg != b_neg) return a_neg ? std::weak_ordering::less : std::weak_ordering::greater;
  std::weak_ordering magnitude = compare_magnitude(a, b);
  return a_neg ? 0 <=> magnitude : magnitude;
}

}  // namespace kdecimal

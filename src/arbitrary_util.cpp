// The helpers compose three draws: a flag-led list, a 32-bit value and the
// scaled single-precision decimal.
#include "arbitrary_util.h"

#include <cmath>

#include "decimal/float_conversion.h"

namespace kestrune::arbitrary_util {
namespace {

// 10^13 rounded to single precision; the division must stay in single
// precision for the same bytes to give the same decimal everywhere.
constexpr float kDivisor = 9999999827968.0f;

template <class Draw>
auto flag_led_list(krandom::Builder& b, Draw draw) {
  std::vector<decltype(draw(b))> out;
  while (b.flag()) out.push_back(draw(b));
  return out;
}

}  // namespace

std::vector<std::int64_t> arbitrary_vec_i64(krandom::Builder& b) {
  return flag_led_list(b, [](krandom::Builder& x) { return std::int64_t{x.i32()}; });
}

std::vector<std::uint64_t> arbitrary_vec_u64(krandom::Builder& b) {
  return flag_led_list(b, [](krandom::Builder& x) { return std::uint64_t{x.u32()}; });
}

std::optional<std::uint64_t> arbitrary_option_u64(krandom::Builder& b) {
  if (!b.flag()) return std::nullopt;
  return b.u32();
}

std::optional<std::vector<std::int64_t>> arbitrary_option_vec_i64(krandom::Builder& b) {
  if (!b.flag()) return std::nullopt;
  return arbitrary_vec_i64(b);
}

kdecimal::Decimal arbitrary_decimal(krandom::Builder& b) {
  float q = b.f32() / kDivisor;
  if (!std::isfinite(q)) return kdecimal::Decimal();
  return kdecimal::from_f32(q).value_or(kdecimal::Decimal());
}

std::vector<kdecimal::Decimal> arbitrary_vec_decimal(krandom::Builder& b) {
  return flag_led_list(b, arbitrary_decimal);
}

std::vector<std::vector<kdecimal::Decimal>> arbitrary_vec_vec_decimal(krandom::Builder& b) {
  return flag_led_list(b, arbitrary_vec_decimal);
}

}  // namespace kestrune::arbitrary_util

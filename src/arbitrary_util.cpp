// The helpers compose the builder's flag-led lists and optionals with 32-bit
// draws and the scaled single-precision decimal.
#include "arbitrary_util.h"

#include <cmath>

#include "decimal/float_conversion.h"

namespace kestrune::arbitrary_util {
namespace {

// 10^13 rounded to single precision; the division must stay in single
// precision for the same bytes to give the same decimal everywhere.
constexpr float kDivisor = 9999999827968.0f;

std::int64_t widened_i32(krandom::Builder& b) { return b.i32(); }
std::uint64_t widened_u32(krandom::Builder& b) { return b.u32(); }

}  // namespace

std::vector<std::int64_t> arbitrary_vec_i64(krandom::Builder& b) {
  return krandom::draw_list(b, widened_i32);
}

std::vector<std::uint64_t> arbitrary_vec_u64(krandom::Builder& b) {
  return krandom::draw_list(b, widened_u32);
}

std::optional<std::uint64_t> arbitrary_option_u64(krandom::Builder& b) {
  return krandom::draw_optional(b, widened_u32);
}

std::optional<std::vector<std::int64_t>> arbitrary_option_vec_i64(krandom::Builder& b) {
  return krandom::draw_optional(b, arbitrary_vec_i64);
}

kdecimal::Decimal arbitrary_decimal(krandom::Builder& b) {
  float q = b.f32() / kDivisor;
  if (!std::isfinite(q)) return kdecimal::Decimal();
  return kdecimal::from_f32(q).value_or(kdecimal::Decimal());
}

std::vector<kdecimal::Decimal> arbitrary_vec_decimal(krandom::Builder& b) {
  return krandom::draw_list(b, arbitrary_decimal);
}

std::vector<std::vector<kdecimal::Decimal>> arbitrary_vec_vec_decimal(krandom::Builder& b) {
  return krandom::draw_list(b, arbitrary_vec_decimal);
}

}  // namespace kestrune::arbitrary_util

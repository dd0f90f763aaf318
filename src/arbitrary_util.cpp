// The helpers compose the builder's flag-led lists and optionals with 32-bit
// draws and the scaled single-precision decimal.
#include "arbitrary_util.h"

#include <cmath>

#include "decimal/float_conversion.h"
#include "random/json_builder.h"

namespace kestrune::arbitrary_util {
namespace {

// 10^13 rounded to single precision; the division must stay in single
// precision for the same bytes to give the same decimal everywhere.
constexpr float kDivisor = 9999999827968.0f;

// These adapters let draw_list and draw_optional produce 64-bit elements from the builder's 32-bit
// draws.
std::int64_t widened_i32(krandom::Builder& b) { return b.i32(); }

// Tells build_json_value how to make serde::Value nodes: push appends to a list, and insert adds a
// key to a map through Value::insert.
struct JsonTraits {
  using Value = serde::Value;
  static Value null() { return Value::null(); }
  static Value boolean(bool b) { return Value::boolean(b); }
  static Value integer(std::int64_t i) { return Value::integer(i); }
  static Value string(std::string s) { return Value::str(std::move(s)); }
  static Value array() { return Value::list(); }
  static Value object() { return Value::map(); }
  static void push(Value& array, Value element) { array.as_list().push_back(std::move(element)); }
  static void insert(Value& object, std::string key, Value value) { object.insert(std::move(key), std::move(value)); }
};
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
  // The outer flag comes first, then the list's own element flags, so the bytes {1, 0} give a
  // present but empty list.
  return krandom::draw_optional(b, arbitrary_vec_i64);
}

kdecimal::Decimal arbitrary_decimal(krandom::Builder& b) {
  // Both operands are float, so the division stays in single precision. A draw equal to the
  // divisor gives 1, and a draw of 1.0 gives about 1e-13.
  float q = b.f32() / kDivisor;
  if (!std::isfinite(q)) return kdecimal::Decimal();
  // Any quotient that from_f32 gives no value for also becomes the default Decimal, just like NaN
  // and the infinities.
  return kdecimal::from_f32(q).value_or(kdecimal::Decimal());
}

std::vector<kdecimal::Decimal> arbitrary_vec_decimal(krandom::Builder& b) {
  return krandom::draw_list(b, arbitrary_decimal);
}

// Each row is an outer flag followed by its own flag-led list of decimals.
std::vector<std::vector<kdecimal::Decimal>> arbitrary_vec_vec_decimal(krandom::Builder& b) {
  return krandom::draw_list(b, arbitrary_vec_decimal);
}

// The value is built by the builder's non-recursive JSON routine, using the traits above.
serde::Value arbitrary_json_value(krandom::Builder& b) { return krandom::build_json_value<JsonTraits>(b); }

}  // namespace kestrune::arbitrary_util

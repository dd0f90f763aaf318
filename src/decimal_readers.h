// The decimal readers: a decimal, a list of decimals and a list of lists of
// decimals, read only from numbers (integers within the 64-bit ranges exactly,
// floats by the fixed binary-to-decimal conversion) and written as floats.
#pragma once

#include <vector>

#include "decimal/decimal.h"
#include "serde/codec.h"

namespace kestrune::serde {

// A float that is not a decimal (non-finite, or 2^96 and beyond) fails with the
// conversion text.
bool decimal_from_float(double f, kdecimal::Decimal& out, ReadState& st);

template <>
struct Codec<kdecimal::Decimal> {
  static constexpr std::string_view kExpecting = "a number";
  template <class N>
  static bool read(const N& v, kdecimal::Decimal& out, ReadState& st) {
    switch (v.kind()) {
      case Value::Kind::kU64: out = kdecimal::Decimal::from_u64(v.as_u64()); return true;
      case Value::Kind::kI64: out = kdecimal::Decimal::from_i64(v.as_i64()); return true;
      case Value::Kind::kF64: return decimal_from_float(v.as_f64(), out, st);
      default: return fail_type(st, v, kExpecting);
    }
  }
  static void write(const kdecimal::Decimal& d, JsonWriter& w);
};

// A list of decimals (`Item` a decimal or a list of decimals), named as a whole
// when it is not a list.
template <class Item, FixedString Expecting>
struct DecimalListCodec {
  static constexpr std::string_view kExpecting = Expecting.view();
  template <class N>
  static bool read(const N& v, std::vector<Item>& out, ReadState& st) {
    if (!v.is_list()) return fail_type(st, v, kExpecting);
    out.clear();
    reserve_capped(out, v.size_hint());
    return v.each_item(st, [&](const N& item) { return Codec<Item>::read(item, out.emplace_back(), st); });
  }
  static void write(const std::vector<Item>& xs, JsonWriter& w) {
    w.raw('[');
    for (size_t i = 0; i < xs.size(); ++i) {
      if (i) w.raw(',');
      Codec<Item>::write(xs[i], w);
    }
    w.raw(']');
  }
};

template <>
struct Codec<std::vector<kdecimal::Decimal>> : DecimalListCodec<kdecimal::Decimal, "an array of numbers"> {};

template <>
struct Codec<std::vector<std::vector<kdecimal::Decimal>>>
    : DecimalListCodec<std::vector<kdecimal::Decimal>, "an array of arrays of numbers"> {};

}  // namespace kestrune::serde

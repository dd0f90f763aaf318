// The decimal readers: a decimal, a list of decimals and a list of lists of
// decimals, read only from numbers (integers within the 64-bit ranges exactly,
// floats by the fixed binary-to-decimal conversion) and written as floats.
#pragma once

#include <vector>

#include "decimal/decimal.h"
#include "serde/codec.h"

namespace kestrune::serde {

template <>
struct Codec<kdecimal::Decimal> {
  static constexpr std::string_view kExpecting = "a number";
  static bool read(const Value& v, kdecimal::Decimal& out, ReadState& st);
  static void write(const kdecimal::Decimal& d, JsonWriter& w);
};

template <>
struct Codec<std::vector<kdecimal::Decimal>> {
  static constexpr std::string_view kExpecting = "an array of numbers";
  static bool read(const Value& v, std::vector<kdecimal::Decimal>& out, ReadState& st);
  static void write(const std::vector<kdecimal::Decimal>& xs, JsonWriter& w);
};

template <>
struct Codec<std::vector<std::vector<kdecimal::Decimal>>> {
  static constexpr std::string_view kExpecting = "an array of arrays of numbers";
  static bool read(const Value& v, std::vector<std::vector<kdecimal::Decimal>>& out, ReadState& st);
  static void write(const std::vector<std::vector<kdecimal::Decimal>>& xs, JsonWriter& w);
};

// A float that is not a decimal (non-finite, or 2^96 and beyond) fails with the
// conversion text.
bool decimal_from_float(double f, kdecimal::Decimal& out, ReadState& st);

}  // namespace kestrune::serde

// Test helper shared by the decimal tests: decimals written as plain text keep
// their exact form (scale and sign), which constructors from numbers cannot.
#pragma once

#include <stdexcept>
#include <string_view>

#include "decimal/decimal.h"

namespace kdecimal::testing {

// "-12.50" -> mantissa 1250, scale 2, negative. Throws on malformed text.
inline Decimal parse(std::string_view text) {
  bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  Decimal::Mantissa m = 0;
  std::uint32_t scale = 0;
  bool in_fraction = false;
  for (char c : text) {
    if (c == '.' && !in_fraction) {
      in_fraction = true;
      continue;
    }
    if (c < '0' || c > '9') throw std::invalid_argument("bad decimal text");
    m = m * 10 + static_cast<unsigned>(c - '0');
    if (in_fraction) ++scale;
  }
  auto d = Decimal::from_parts(m, scale, negative);
  if (!d) throw std::invalid_argument("decimal out of range");
  return *d;
}

}  // namespace kdecimal::testing

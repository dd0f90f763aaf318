// Random-value helpers that several records' random builders share: lists of
// integers and decimals, optional numbers and free-form JSON values, drawn from
// the random-value builder. Each list draws a flag before every element and ends at the first
// false flag, so an exhausted builder yields empty lists, absent values and 0.
// The helpers never fail; only record guards of their callers throw.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "decimal/decimal.h"
#include "random/builder.h"
#include "serde/value.h"

namespace kestrune::arbitrary_util {

// Elements are signed 32-bit draws widened: -2^31 .. 2^31 - 1.
std::vector<std::int64_t> arbitrary_vec_i64(krandom::Builder& b);
// Elements are unsigned 32-bit draws widened: 0 .. 2^32 - 1.
std::vector<std::uint64_t> arbitrary_vec_u64(krandom::Builder& b);
// A flag, then an unsigned 32-bit draw when set.
std::optional<std::uint64_t> arbitrary_option_u64(krandom::Builder& b);
// A flag, then arbitrary_vec_i64 when set.
std::optional<std::vector<std::int64_t>> arbitrary_option_vec_i64(krandom::Builder& b);
// A single-precision draw divided in single precision by 9999999827968 (the
// float nearest 10^13), converted from single precision; NaN and infinities
// give 0. Magnitudes stay below about 3.4e25.
kdecimal::Decimal arbitrary_decimal(krandom::Builder& b);
std::vector<kdecimal::Decimal> arbitrary_vec_decimal(krandom::Builder& b);
std::vector<std::vector<kdecimal::Decimal>> arbitrary_vec_vec_decimal(krandom::Builder& b);
// A JSON value: null, a boolean, a signed 32-bit integer, a text, an array or an
// object whose repeated keys keep their first place and take the last value.
// Drawn without recursion, so its depth is bounded only by the bytes.
serde::Value arbitrary_json_value(krandom::Builder& b);

}  // namespace kestrune::arbitrary_util

// Conversions between decimals and binary floating point. Both directions are
// fixed step by step (digit-by-digit half-up rounding on the way in, a scaled
// round trip through double on the way out) because callers compare their
// results digit for digit; they are not the nearest-value conversions.
#pragma once

#include <optional>

#include "decimal/decimal.h"

namespace kdecimal {

// The binary value expanded into the mantissa, rounded half up one digit at a
// time to at most 28 places, then further while places remain and the mantissa
// is 2^52 or more; trailing fractional zeros removed. Fails for NaN, infinities
// and magnitudes of 2^96 or more.
std::optional<Decimal> from_f64(double x);

// The same steps for single precision, with 2^24 in place of 2^52.
std::optional<Decimal> from_f32(float x);

// Keeps the binary value as far as 28 places allow: the steps of from_f64
// without the reduction to 2^52, so no shortening towards the shortest text.
std::optional<Decimal> from_f64_retain(double x);

// The same three conversions taken one binary or decimal digit per step, as
// the rule reads. Slow; kept as the reference the ones above are tested against.
std::optional<Decimal> from_f64_stepwise(double x);
std::optional<Decimal> from_f32_stepwise(float x);
std::optional<Decimal> from_f64_retain_stepwise(double x);

// Never fails; a negative zero of scale 0 gives +0.0.
double to_f64(const Decimal& d);

}  // namespace kdecimal

// Decimal arithmetic. Sums, differences and products are exact whenever the
// result fits the type; otherwise, like every quotient, the exact result is
// rounded half to even to the largest scale (at most 28) whose mantissa fits in
// 96 bits. Half to even keeps long accumulations of rounded quotients (means,
// weighted sums, normalised vectors) free of a systematic upward drift.
// A result that does not fit even at scale 0, and a division by zero, give
// nullopt; nothing wraps or saturates. A zero result is always +0.
#pragma once

#include <optional>

#include "decimal/decimal.h"

namespace kdecimal {

// Exact at scale max(a.scale, b.scale) when it fits: 0.1 + 0.2 is 0.3.
std::optional<Decimal> checked_add(const Decimal& a, const Decimal& b);
std::optional<Decimal> checked_sub(const Decimal& a, const Decimal& b);
// Exact at scale a.scale + b.scale when that is at most 28 and the mantissa fits.
std::optional<Decimal> checked_mul(const Decimal& a, const Decimal& b);
// An exact quotient takes the smallest scale not below a.scale - b.scale
// (6.0 / 2 is 3.0, 1 / 4 is 0.25); otherwise 28 significant places where
// they fit (2 / 3 is 0.6666666666666666666666666667).
std::optional<Decimal> checked_div(const Decimal& a, const Decimal& b);

}  // namespace kdecimal

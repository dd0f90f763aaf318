// Output-expression distribution checks: a task's output expression is run on
// 1000 systematic raw outputs that sweep the whole range, and its results must
// reach both ends of [0, 1] and average where an unbiased output would.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "decimal/decimal.h"

namespace kestrune::functions::check {

// The float's exact binary value as far as 28 places allow; 0 when it does not convert.
kdecimal::Decimal decimal_from_computed(double x);

// Raw scores of trial i (0 .. 999) for n responses: zeros at 0, then a leading
// element walking every position while its value rises from 0 to 1, the rest
// sharing what it leaves; the elements add up to 1 within rounding.
std::vector<kdecimal::Decimal> systematic_vector(uint64_t i, uint64_t n);

// The same for m mapped scalar outputs: the others get 0.001/m each, and a
// single output is i/999.
std::vector<kdecimal::Decimal> systematic_map_scalar(uint64_t i, uint64_t m);

}  // namespace kestrune::functions::check

// Output-expression distribution checks: a task's output expression is run on
// 1000 systematic raw outputs that sweep the whole range, and its results must
// reach both ends of [0, 1] and average where an unbiased output would.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "decimal/decimal.h"
#include "functions/expression/input_value.h"
#include "functions/task.h"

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

// The raw output a scalar parent's task is swept with: one scalar, or the
// scores of that many responses.
using ScalarRawShape = std::optional<uint64_t>;

// The raw output a vector parent's task is swept with.
struct VectorRawShape {
  enum class Kind {
    kMappedScalars,     // m mapped scalar function outputs
    kVectorFunction,    // the m scores of a vector function
    kVectorCompletion,  // the m scores of a vector completion's responses
  } kind;
  uint64_t m;
};

// OD01 to OD04: over the 1000 sweeps the scalar results must reach 0.01 and
// 0.99 and average within [0.4, 0.6]. A result that is not a scalar ends the
// check with success. An output expression that passes the raw output through
// is not evaluated, as its results are known; `general` evaluates it anyway,
// the road the shorter one is tested against.
std::optional<std::string> check_scalar_distribution(uint64_t task_index, const expression::InputValue& input,
                                                     const task::Task& task, ScalarRawShape shape,
                                                     bool general = false);

// OD05 to OD09: each of the n elements must reach 0.01 and 0.99 and average
// within 20% of 1/n. A result that is not a vector of n ends the check with
// success, and so does n = 0, which has no mean. Passed-through outputs as above.
std::optional<std::string> check_vector_distribution(uint64_t task_index, const expression::InputValue& input,
                                                     const task::Task& task, VectorRawShape shape,
                                                     uint64_t n, bool general = false);

}  // namespace kestrune::functions::check

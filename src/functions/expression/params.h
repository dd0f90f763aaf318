// The evaluation root of every expression, the task output it may carry, and
// the exact decimal arithmetic of task outputs.
//
// `Params` borrows everything: the input the operation was given, a view of a
// task output while a compiled task's `output` expression is evaluated, and
// the index of the mapped copy being compiled. Owned and borrowed task outputs
// are seen through the same view (`TaskOutputRef`), so every evaluation,
// special included, treats them alike. The scope carries the bounds of the
// running operation; a root without one is unbounded (tests).
#pragma once

#include <cstdint>
#include <optional>
#include <tuple>
#include <variant>
#include <vector>

#include "decimal/decimal.h"
#include "decimal_readers.h"
#include "functions/expression/error.h"
#include "functions/expression/input_value.h"
#include "functions/expression/builtins.h"
#include "serde/record.h"
#include "serde/value.h"

namespace kestrune::functions::expression {

class CompileScope;

using Decimal = kdecimal::Decimal;
using DecimalVector = std::vector<Decimal>;
using DecimalRows = std::vector<std::vector<Decimal>>;

// The error form of a task output: {"error": any JSON value}. Only a map reads
// as it (never a list of its field), and other keys are dropped.
struct TaskOutputError {
  serde::Value error;
  static constexpr std::string_view kName = "TaskOutputOwned::Err";
  static constexpr bool kVariant = true;
  static constexpr bool kMapOnly = true;
  static constexpr auto fields() {
    return std::tuple(serde::field<&TaskOutputError::error>("error"));
  }
  bool operator==(const TaskOutputError&) const = default;
};

enum class TaskOutputShape {
  kScalar,   // one decimal
  kVector,   // a list of decimals
  kVectors,  // a list of rows of decimals
  kError,    // an error value
};

// What a task produced. An empty list is an empty vector, never an empty list of
// rows; [[]] is one empty row.
struct TaskOutputOwned {
  std::variant<Decimal, DecimalVector, DecimalRows, TaskOutputError> value;
  static constexpr auto union_info() {
    return serde::untagged<4>("TaskOutputOwned", {"Scalar", "Vector", "Vectors", "Err"});
  }
  bool operator==(const TaskOutputOwned&) const = default;

  TaskOutputShape shape() const { return static_cast<TaskOutputShape>(value.index()); }
};

// A borrowed view of a task output, with the same four shapes.
struct TaskOutputRef {
  std::variant<const Decimal*, const DecimalVector*, const DecimalRows*, const serde::Value*> value;

  static TaskOutputRef of(const TaskOutputOwned& owned);
  TaskOutputShape shape() const { return static_cast<TaskOutputShape>(value.index()); }
  // A deep copy.
  TaskOutputOwned to_owned() const;
};

// A task output held by value or borrowed.
struct TaskOutput {
  std::variant<TaskOutputOwned, TaskOutputRef> value;
  TaskOutputRef view() const;
};

// The borrowing root that every evaluation reads; `input` is never null.
struct Params {
  const InputValue* input = nullptr;
  std::optional<TaskOutputRef> output = std::nullopt;
  std::optional<uint64_t> map = std::nullopt;
  CompileScope* scope = nullptr;
};

// The owning root: the same fields held by value.
struct ParamsOwned {
  InputValue input;
  std::optional<TaskOutputOwned> output;
  std::optional<uint64_t> map;

  Params ref(CompileScope* scope = nullptr) const {
    Params p{&input, std::nullopt, map, scope};
    if (output) p.output = TaskOutputRef::of(*output);
    return p;
  }
};

namespace params {

// Each element divided by the sum of the absolute values; all 1/n when that sum
// is zero. Empty when the sum leaves the decimal range (never for n elements
// each below 2^96 / n in magnitude).
std::optional<DecimalVector> l1_normalize(const DecimalVector& v);

// The sum of v[i] * (i / (n - 1)), each weight divided first and multiplied
// second; 0 for no element, the element itself for one. Empty on overflow.
std::optional<Decimal> weighted_sum(const DecimalVector& v);

}  // namespace params

// The answer of a task output to a special: "output", "task_output_l1_normalized"
// and "task_output_weighted_sum" over the root's output; everything else (and a
// root without an output) is unsupported.
Result<TaskOutputOwned> task_output_from_special(const Special& special, const Params& params);

}  // namespace kestrune::functions::expression

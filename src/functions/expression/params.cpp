// Task output views, decimal arithmetic and the output specials.
#include "functions/expression/params.h"

#include "decimal/arithmetic.h"

namespace kestrune::functions::expression {

// Each alternative becomes a pointer into the owned variant at the same index, so the view's
// shape() equals owned.shape(). The view borrows, so `owned` must outlive it and stay unchanged.
TaskOutputRef TaskOutputRef::of(const TaskOutputOwned& owned) {
  switch (owned.shape()) {
    case TaskOutputShape::kScalar:
      return {&std::get<0>(owned.value)};
    case TaskOutputShape::kVector:
      return {&std::get<1>(owned.value)};
    case TaskOutputShape::kVectors:
      return {&std::get<2>(owned.value)};
    case TaskOutputShape::kError:
      break;
  }
  // The error case breaks out of the switch to here, so every path returns. It points at the inner
  // `error` value, not at the TaskOutputError record, because that is what the view's fourth
  // alternative holds.
  return {&std::get<3>(owned.value).error};
}

// Copies the pointed-to value into a new owned variant at the same index. The error is wrapped
// again in TaskOutputError because the view holds only its inner value.
TaskOutputOwned TaskOutputRef::to_owned() const {
  TaskOutputOwned out;
  switch (shape()) {
    case TaskOutputShape::kScalar:
      out.value.emplace<0>(*std::get<0>(value));
      break;
    case TaskOutputShape::kVector:
      out.value.emplace<1>(*std::get<1>(value));
      break;
    case TaskOutputShape::kVectors:
      out.value.emplace<2>(*std::get<2>(value));
      break;
    case TaskOutputShape::kError:
      out.value.emplace<3>(TaskOutputError{*std::get<3>(value)});
      break;
  }
  return out;
}

TaskOutputRef TaskOutput::view() const {
  // An owned output is viewed through of(), so the result borrows from this TaskOutput and is only
  // usable while it lives. A borrowed view is returned unchanged.
  if (const auto* owned = std::get_if<TaskOutputOwned>(&value)) return TaskOutputRef::of(*owned);
  return std::get<TaskOutputRef>(value);
}

namespace params {

// Two passes: every magnitude is summed with checked additions, so an overflowing sum returns
// nullopt before any division, and then each element is divided by that sum. For [1, 3] the sum is
// 4 and the result is [0.25, 0.75]; for [-1, 1] it is [-0.5, 0.5]. An empty input gives an empty
// vector, not nullopt.
std::optional<DecimalVector> l1_normalize(const DecimalVector& v) {
  if (v.empty()) return DecimalVector{};
  Decimal sum;
  for (const Decimal& x : v) {
    auto next = kdecimal::checked_add(sum, x.abs());
    if (!next) return std::nullopt;
    sum = *next;
  }
  DecimalVector out;
  out.reserve(v.size());
  // A zero sum means every element is zero. The division by zero is skipped and each element
  // becomes 1/n; [0, 0, 0] gives three copies of 0.333… rounded to 28 places.
  if (sum.is_zero()) {
    // One quotient, shared by every element.
    auto q = kdecimal::checked_div(Decimal::from_u64(1), Decimal::from_u64(v.size()));
    if (!q) return std::nullopt;
    out.assign(v.size(), *q);
    return out;
  }
  for (const Decimal& x : v) {
    auto q = kdecimal::checked_div(x, sum);
    if (!q) return std::nullopt;
    out.push_back(*q);
  }
  return out;
}

namespace {

// The weights i / (n - 1) of one length n > 1. The checks apply the weighted sum
// to a thousand outputs of one length in a row, so the last length's weights are
// kept instead of being divided out again for every output.
const DecimalVector& weights_of(size_t n) {
  // The cache is thread_local, so each thread keeps its own weights without locking. It is keyed
  // only by length, and the returned reference lasts until this thread asks for another length.
  thread_local DecimalVector weights;
  if (weights.size() != n) {
    // weighted_sum calls this only for n > 1, so `last` is never zero. For n = 4 the weights are
    // 0, 1/3, 2/3 and 1, each rounded by the division.
    const Decimal last = Decimal::from_u64(n - 1);
    DecimalVector fresh;
    fresh.reserve(n);
    // i <= n - 1, so no quotient leaves the decimal range.
    for (size_t i = 0; i < n; ++i) fresh.push_back(*kdecimal::checked_div(Decimal::from_u64(i), last));
    weights = std::move(fresh);
  }
  return weights;
}

}  // namespace

// For [0.2, 0.3, 0.5] the weights are 0, 0.5 and 1, giving 0 + 0.15 + 0.5 = 0.65. Every product
// and every partial sum is checked, so the first overflow returns nullopt.
std::optional<Decimal> weighted_sum(const DecimalVector& v) {
  if (v.empty()) return Decimal();
  // A single element would need the weight 0/0. It is returned as itself instead, passed through
  // the same checked addition.
  if (v.size() == 1) return kdecimal::checked_add(Decimal(), v[0]);
  const DecimalVector& weights = weights_of(v.size());
  Decimal sum;
  for (size_t i = 0; i < v.size(); ++i) {
    auto product = kdecimal::checked_mul(v[i], weights[i]);
    if (!product) return std::nullopt;
    auto next = kdecimal::checked_add(sum, *product);
    if (!next) return std::nullopt;
    sum = *next;
  }
  return sum;
}

}  // namespace params

namespace {

ExpressionError decimal_overflow() {
  return ExpressionError::limit("decimal overflow in task output arithmetic");
}

// A vector is normalized as a whole; rows are normalized one by one, so [[1,1],[],[2]] gives
// [[0.5,0.5],[],[1]]. The first row that overflows fails the whole result.
Result<TaskOutputOwned> l1_normalized(const TaskOutputRef& out) {
  TaskOutputOwned result;
  switch (out.shape()) {
    case TaskOutputShape::kVector: {
      auto v = params::l1_normalize(*std::get<1>(out.value));
      if (!v) return decimal_overflow();
      result.value.emplace<1>(std::move(*v));
      return result;
    }
    case TaskOutputShape::kVectors: {
      DecimalRows rows;
      rows.reserve(std::get<2>(out.value)->size());
      for (const DecimalVector& row : *std::get<2>(out.value)) {
        auto v = params::l1_normalize(row);
        if (!v) return decimal_overflow();
        rows.push_back(std::move(*v));
      }
      result.value.emplace<2>(std::move(rows));
      return result;
    }
    default:
      return out.to_owned();  // a scalar or an error passes unchanged
  }
}

// Drops one rank: a vector becomes one sum, and rows become one sum per row, with an empty row
// summing to 0. A scalar or an error has no weighted sum and is unsupported rather than passed
// through.
Result<TaskOutputOwned> weighted(const TaskOutputRef& out) {
  TaskOutputOwned result;
  switch (out.shape()) {
    case TaskOutputShape::kVector: {
      auto s = params::weighted_sum(*std::get<1>(out.value));
      if (!s) return decimal_overflow();
      result.value.emplace<0>(*s);
      return result;
    }
    case TaskOutputShape::kVectors: {
      DecimalVector sums;
      sums.reserve(std::get<2>(out.value)->size());
      for (const DecimalVector& row : *std::get<2>(out.value)) {
        auto s = params::weighted_sum(row);
        if (!s) return decimal_overflow();
        sums.push_back(*s);
      }
      result.value.emplace<1>(std::move(sums));
      return result;
    }
    default:
      return ExpressionError::unsupported_special();
  }
}

}  // namespace

Result<TaskOutputOwned> task_output_from_special(const Special& special, const Params& params) {
  // The missing-output check comes before any name is compared, so even "output" is unsupported on
  // a root without one.
  if (!params.output) return ExpressionError::unsupported_special();
  if (special == "output") return params.output->to_owned();
  if (special == "task_output_l1_normalized") return l1_normalized(*params.output);
  if (special == "task_output_weighted_sum") return weighted(*params.output);
  return ExpressionError::unsupported_special();
}

}  // namespace kestrune::functions::expression

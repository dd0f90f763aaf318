#include "functions/check/check_output_expression.h"

#include <algorithm>
#include <cmath>

#include "decimal/arithmetic.h"
#include "decimal/float_conversion.h"
#include "functions/check/messages.h"

namespace kestrune::functions::check {

using kdecimal::Decimal;

Decimal decimal_from_computed(double x) {
  return kdecimal::from_f64_retain(x).value_or(Decimal());
}

namespace {

// The leading element's position and value at trial i > 0.
std::pair<uint64_t, double> leading(uint64_t i, uint64_t n) {
  uint64_t k = (i - 1) % n;
  if (n >= 500) return {k, 0.5};
  double steps = std::floor(999.0 / static_cast<double>(n)) - 1;
  double c = std::min(1.0, std::floor(static_cast<double>(i - 1) / static_cast<double>(n)) / steps);
  return {k, c};
}

std::vector<Decimal> sweep(uint64_t i, uint64_t n, double rest_of) {
  if (i == 0) return std::vector<Decimal>(n);
  auto [k, c] = leading(i, n);
  double rest = rest_of >= 0 ? rest_of : (1 - c) / static_cast<double>(n - 1);
  // Every element but the leading one holds the same share: convert it once.
  std::vector<Decimal> out(n, decimal_from_computed(rest));
  out[k] = decimal_from_computed(c);
  return out;
}

}  // namespace

std::vector<Decimal> systematic_vector(uint64_t i, uint64_t n) {
  if (n == 0) return {};
  if (n == 1) return {Decimal::from_u64(1)};
  return sweep(i, n, -1);
}

std::vector<Decimal> systematic_map_scalar(uint64_t i, uint64_t m) {
  if (m == 0) return {};
  if (m == 1) return {decimal_from_computed(static_cast<double>(i) / 999.0)};
  return sweep(i, m, 0.001 / static_cast<double>(m));
}

namespace {

using expression::TaskOutputOwned;

constexpr uint64_t kSweeps = 1000;

const Decimal kNearZero = Decimal::from_parts(1, 2, false).value();   // 0.01
const Decimal kNearOne = Decimal::from_parts(99, 2, false).value();   // 0.99

// Running minimum (from 1), maximum (from 0) and exact sum; a sum that leaves
// the decimal range is kept as overflowed rather than wrapped.
struct Stats {
  Decimal min = Decimal::from_u64(1);
  Decimal max;
  std::optional<Decimal> sum = Decimal();

  void add(const Decimal& x) {
    if (x < min) min = x;
    if (x > max) max = x;
    if (sum) sum = kdecimal::checked_add(*sum, x);
  }
  std::optional<Decimal> mean() const {
    return sum ? kdecimal::checked_div(*sum, Decimal::from_u64(kSweeps)) : std::nullopt;
  }
};

std::string text_of(const std::optional<Decimal>& d) {
  return d ? d->to_string() : std::string("overflow");
}

}  // namespace

std::optional<std::string> check_scalar_distribution(uint64_t task_index,
                                                     const expression::InputValue& input,
                                                     const task::Task& task, ScalarRawShape shape) {
  const std::string index = num(task_index);
  Stats stats;
  for (uint64_t i = 0; i < kSweeps; ++i) {
    expression::TaskOutput raw{
        shape ? TaskOutputOwned{systematic_vector(i, *shape)}
              : TaskOutputOwned{decimal_from_computed(static_cast<double>(i) / 999.0)}};
    auto out = task.compile_output(input, raw);
    if (!out) return message(Code::kOD01, {index, num(i), out.error().display()});
    const auto* scalar = std::get_if<Decimal>(&out->value);
    if (!scalar) return std::nullopt;
    stats.add(*scalar);
  }
  if (stats.min > kNearZero) return message(Code::kOD02, {index, stats.min.to_string()});
  if (stats.max < kNearOne) return message(Code::kOD03, {index, stats.max.to_string()});
  std::optional<Decimal> mean = stats.mean();
  static const Decimal kLow = Decimal::from_parts(4, 1, false).value();
  static const Decimal kHigh = Decimal::from_parts(6, 1, false).value();
  if (!mean || *mean < kLow || *mean > kHigh) return message(Code::kOD04, {index, text_of(mean)});
  return std::nullopt;
}

std::optional<std::string> check_vector_distribution(uint64_t task_index,
                                                     const expression::InputValue& input,
                                                     const task::Task& task, VectorRawShape shape,
                                                     uint64_t n) {
  if (n == 0) return std::nullopt;
  const std::string index = num(task_index);
  const bool mapped = shape.kind == VectorRawShape::Kind::kMappedScalars;
  std::vector<Stats> stats;
  for (uint64_t i = 0; i < kSweeps; ++i) {
    expression::TaskOutput raw{TaskOutputOwned{mapped ? systematic_map_scalar(i, shape.m)
                                                      : systematic_vector(i, shape.m)}};
    auto out = task.compile_output(input, raw);
    if (!out) {
      if (mapped && i == 0) return message(Code::kOD09, {index});
      return message(Code::kOD05, {index, num(i), out.error().display()});
    }
    const auto* vector = std::get_if<expression::DecimalVector>(&out->value);
    if (!vector || vector->size() != n) return std::nullopt;
    if (stats.empty()) stats.resize(n);
    for (uint64_t j = 0; j < n; ++j) stats[j].add((*vector)[j]);
  }
  const Decimal b = kdecimal::checked_div(Decimal::from_u64(1), Decimal::from_u64(n)).value();
  const Decimal low = kdecimal::checked_mul(Decimal::from_parts(8, 1, false).value(), b).value();
  const Decimal high = kdecimal::checked_mul(Decimal::from_parts(12, 1, false).value(), b).value();
  for (uint64_t j = 0; j < n; ++j) {
    const std::string element = num(j);
    if (stats[j].min > kNearZero) {
      return message(Code::kOD06, {index, element, stats[j].min.to_string()});
    }
    if (stats[j].max < kNearOne) {
      return message(Code::kOD07, {index, element, stats[j].max.to_string()});
    }
    std::optional<Decimal> mean = stats[j].mean();
    if (!mean || *mean < low || *mean > high) {
      return message(Code::kOD08,
                     {index, element, text_of(mean), b.to_string_fixed(4), num(n)});
    }
  }
  return std::nullopt;
}

}  // namespace kestrune::functions::check

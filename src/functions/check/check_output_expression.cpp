#include "functions/check/check_output_expression.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <map>
#include <tuple>

#include "decimal/arithmetic.h"
#include "decimal/float_conversion.h"
#include "functions/check/messages.h"
#include "functions/expression/scope.h"

namespace kestrune::functions::check {

using kdecimal::Decimal;

Decimal decimal_from_computed(double x) {
  return kdecimal::from_f64_retain(x).value_or(Decimal());
}

namespace {

// The decimal of the last double converted: a sweep's two values change only
// every n trials.
class Conversion {
 public:
  const Decimal& of(double x) {
    const auto bits = std::bit_cast<uint64_t>(x);
    if (!filled_ || bits_ != bits) {
      value_ = decimal_from_computed(x);
      bits_ = bits;
      filled_ = true;
    }
    return value_;
  }

 private:
  uint64_t bits_ = 0;
  bool filled_ = false;
  Decimal value_;
};

// One for the leading element's value, one for the others' share.
struct Conversions {
  Conversion leading, rest;
};

constexpr uint64_t kSweeps = 1000;

// i / 999 as a decimal for every sweep: the scalar sweeps' raw outputs.
const Decimal& sweep_fraction(uint64_t i) {
  static const std::vector<Decimal> fractions = [] {
    std::vector<Decimal> out;
    out.reserve(kSweeps);
    for (uint64_t i = 0; i < kSweeps; ++i) {
      out.push_back(decimal_from_computed(static_cast<double>(i) / 999.0));
    }
    return out;
  }();
  return fractions[i];
}

Decimal fraction_of(uint64_t i) {
  return i < kSweeps ? sweep_fraction(i) : decimal_from_computed(static_cast<double>(i) / 999.0);
}

// The leading element's position and value at trial i > 0.
std::pair<uint64_t, double> leading(uint64_t i, uint64_t n) {
  uint64_t k = (i - 1) % n;
  if (n >= 500) return {k, 0.5};
  double steps = std::floor(999.0 / static_cast<double>(n)) - 1;
  double c = std::min(1.0, std::floor(static_cast<double>(i - 1) / static_cast<double>(n)) / steps);
  return {k, c};
}

// Trial i's leading position, its value and the others' share; at i = 0 all
// are zero (the position is then n).
struct Sweep {
  uint64_t k;
  Decimal leading, rest;
};

Sweep sweep_values(uint64_t i, uint64_t n, double rest_of, Conversions& conversions) {
  if (i == 0) return {n, Decimal(), Decimal()};
  auto [k, c] = leading(i, n);
  double rest = rest_of >= 0 ? rest_of : (1 - c) / static_cast<double>(n - 1);
  return {k, conversions.leading.of(c), conversions.rest.of(rest)};
}

std::vector<Decimal> sweep(uint64_t i, uint64_t n, double rest_of, Conversions& conversions) {
  const Sweep s = sweep_values(i, n, rest_of, conversions);
  std::vector<Decimal> out(n, s.rest);
  if (s.k < n) out[s.k] = s.leading;
  return out;
}

std::vector<Decimal> systematic_vector(uint64_t i, uint64_t n, Conversions& conversions) {
  if (n == 0) return {};
  if (n == 1) return {Decimal::from_u64(1)};
  return sweep(i, n, -1, conversions);
}

std::vector<Decimal> systematic_map_scalar(uint64_t i, uint64_t m, Conversions& conversions) {
  if (m == 0) return {};
  if (m == 1) return {fraction_of(i)};
  return sweep(i, m, 0.001 / static_cast<double>(m), conversions);
}

}  // namespace

std::vector<Decimal> systematic_vector(uint64_t i, uint64_t n) {
  Conversions conversions;
  return systematic_vector(i, n, conversions);
}

std::vector<Decimal> systematic_map_scalar(uint64_t i, uint64_t m) {
  Conversions conversions;
  return systematic_map_scalar(i, m, conversions);
}

namespace {

using expression::TaskOutputOwned;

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

namespace {

bool passes_through(const task::Task& task) {
  static const expression::Expression kPassThrough = expression::Expression::special("output");
  return task.output() == kPassThrough;
}

// What the evaluation of a passed-through output fails with: only an
// interrupt, which it polls once.
std::string interrupted() { return expression::interrupted_error().display(); }

// A verdict of the sweeps that depends only on its key, kept per thread; no
// caller code runs while it is read or filled.
template <class Key>
const std::optional<std::string>& remembered(std::map<Key, std::optional<std::string>>& verdicts,
                                             const Key& key,
                                             const std::function<std::optional<std::string>()>& judge) {
  auto found = verdicts.find(key);
  if (found != verdicts.end()) return found->second;
  if (verdicts.size() >= 256) verdicts.clear();
  return verdicts.emplace(key, judge()).first->second;
}

std::optional<std::string> judge_scalar(const std::string& index, const Stats& stats) {
  if (stats.min > kNearZero) return message(Code::kOD02, {index, stats.min.to_string()});
  if (stats.max < kNearOne) return message(Code::kOD03, {index, stats.max.to_string()});
  std::optional<Decimal> mean = stats.mean();
  static const Decimal kLow = Decimal::from_parts(4, 1, false).value();
  static const Decimal kHigh = Decimal::from_parts(6, 1, false).value();
  if (!mean || *mean < kLow || *mean > kHigh) return message(Code::kOD04, {index, text_of(mean)});
  return std::nullopt;
}

std::optional<std::string> judge_vector(const std::string& index, const std::vector<Stats>& stats) {
  const uint64_t n = stats.size();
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

std::vector<Decimal> vector_sweep(bool mapped, uint64_t i, uint64_t m, Conversions& conversions) {
  return mapped ? systematic_map_scalar(i, m, conversions) : systematic_vector(i, m, conversions);
}

// A verdict found for task 0 as task `index` gives it: the index fills the
// message's first "Task [{}]".
std::string reindexed(const std::string& found, const std::string& index) {
  constexpr std::string_view kFirst = "Task [0]";
  const size_t at = found.find(kFirst);
  return found.substr(0, at) + "Task [" + index + "]" + found.substr(at + kFirst.size());
}

// The vector sweeps' verdict when every result is its raw output (of m = n scores).
std::optional<std::string> passed_through_vectors(const std::string& index, bool mapped,
                                                  uint64_t n) {
  Conversions conversions;
  std::vector<Stats> stats(n);
  for (uint64_t i = 0; i < kSweeps; ++i) {
    const std::vector<Decimal> raw = vector_sweep(mapped, i, n, conversions);
    for (uint64_t j = 0; j < n; ++j) stats[j].add(raw[j]);
  }
  return judge_vector(index, stats);
}

}  // namespace

// An output expression that passes the raw output through gives each sweep's
// raw output back, so its sweeps are not evaluated: the interrupt is polled
// where each evaluation would poll it, and the statistics, which then depend
// on the raw outputs alone, are kept per thread.
std::optional<std::string> check_scalar_distribution(uint64_t task_index,
                                                     const expression::InputValue& input,
                                                     const task::Task& task, ScalarRawShape shape,
                                                     bool general) {
  const std::string index = num(task_index);
  if (!general && passes_through(task)) {
    for (uint64_t i = 0; i < kSweeps; ++i) {
      if (expression::interrupt_requested()) {
        return message(Code::kOD01, {index, num(i), interrupted()});
      }
      if (shape) return std::nullopt;  // the scores are no scalar
    }
    thread_local std::map<std::string, std::optional<std::string>> verdicts;
    return remembered<std::string>(verdicts, index, [&index] {
      Stats stats;
      for (uint64_t i = 0; i < kSweeps; ++i) stats.add(sweep_fraction(i));
      return judge_scalar(index, stats);
    });
  }
  Conversions conversions;
  Stats stats;
  for (uint64_t i = 0; i < kSweeps; ++i) {
    expression::TaskOutput raw{shape ? TaskOutputOwned{systematic_vector(i, *shape, conversions)}
                                     : TaskOutputOwned{sweep_fraction(i)}};
    auto out = task.compile_output(input, raw);
    if (!out) return message(Code::kOD01, {index, num(i), out.error().display()});
    const auto* scalar = std::get_if<Decimal>(&out->value);
    if (!scalar) return std::nullopt;
    stats.add(*scalar);
  }
  return judge_scalar(index, stats);
}

std::optional<std::string> check_vector_distribution(uint64_t task_index,
                                                     const expression::InputValue& input,
                                                     const task::Task& task, VectorRawShape shape,
                                                     uint64_t n, bool general) {
  if (n == 0) return std::nullopt;
  const std::string index = num(task_index);
  const bool mapped = shape.kind == VectorRawShape::Kind::kMappedScalars;
  if (!general && passes_through(task)) {
    for (uint64_t i = 0; i < kSweeps; ++i) {
      if (expression::interrupt_requested()) {
        if (mapped && i == 0) return message(Code::kOD09, {index});
        return message(Code::kOD05, {index, num(i), interrupted()});
      }
      if (shape.m != n) return std::nullopt;  // every sweep has m elements
    }
    // Kept as found for task 0; the task's index is the message's first word.
    thread_local std::map<std::pair<bool, uint64_t>, std::optional<std::string>> verdicts;
    const std::optional<std::string>& kept = remembered<std::pair<bool, uint64_t>>(
        verdicts, {mapped, n}, [mapped, n] { return passed_through_vectors("0", mapped, n); });
    if (!kept) return std::nullopt;
    return reindexed(*kept, index);
  }
  Conversions conversions;
  std::vector<Stats> stats;
  for (uint64_t i = 0; i < kSweeps; ++i) {
    expression::TaskOutput raw{TaskOutputOwned{vector_sweep(mapped, i, shape.m, conversions)}};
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
  return judge_vector(index, stats);
}

}  // namespace kestrune::functions::check

#include "functions/check/check_output_expression.h"

#include <algorithm>
#include <cmath>

#include "decimal/float_conversion.h"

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
  std::vector<Decimal> out;
  out.reserve(n);
  for (uint64_t j = 0; j < n; ++j) out.push_back(decimal_from_computed(j == k ? c : rest));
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

}  // namespace kestrune::functions::check

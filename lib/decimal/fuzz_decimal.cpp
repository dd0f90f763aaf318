// Fuzz target: doubles and decimals from raw bytes through both conversions
// and every operation; results must stay within the type's invariants, the
// fast float conversions must give the stepwise ones' forms, and the
// arithmetic must agree with comparison.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "decimal/arithmetic.h"
#include "decimal/float_conversion.h"

namespace {

kdecimal::Decimal decimal_from(const std::uint8_t* p) {
  kdecimal::Decimal::Mantissa m = 0;
  std::memcpy(&m, p, 12);
  auto d = kdecimal::Decimal::from_parts(m, p[12] % 29, (p[13] & 1) != 0);
  if (!d) std::abort();
  return *d;
}

void check(const std::optional<kdecimal::Decimal>& d) {
  if (d && (d->mantissa() >= kdecimal::Decimal::kMantissaLimit || d->scale() > 28)) std::abort();
}

void check_same(const std::optional<kdecimal::Decimal>& fast,
                const std::optional<kdecimal::Decimal>& stepwise) {
  check(fast);
  if (fast.has_value() != stepwise.has_value()) std::abort();
  if (fast && (fast->mantissa() != stepwise->mantissa() || fast->scale() != stepwise->scale() ||
               fast->is_sign_negative() != stepwise->is_sign_negative())) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 28) return 0;
  double x;
  std::memcpy(&x, data, sizeof x);
  std::optional<kdecimal::Decimal> fx = kdecimal::from_f64(x);
  check_same(fx, kdecimal::from_f64_stepwise(x));
  if (fx && !std::isfinite(kdecimal::to_f64(*fx))) std::abort();
  check_same(kdecimal::from_f64_retain(x), kdecimal::from_f64_retain_stepwise(x));
  float f;
  std::memcpy(&f, data + 8, sizeof f);
  check_same(kdecimal::from_f32(f), kdecimal::from_f32_stepwise(f));

  kdecimal::Decimal a = decimal_from(data);
  kdecimal::Decimal b = decimal_from(data + 14);
  std::optional<kdecimal::Decimal> sum = kdecimal::checked_add(a, b);
  check(sum);
  check(kdecimal::checked_sub(a, b));
  check(kdecimal::checked_mul(a, b));
  check(kdecimal::checked_div(a, b));
  // Adding a positive number never makes a value smaller.
  if (sum && !b.is_sign_negative() && *sum < a) std::abort();
  (void)a.to_string();
  return 0;
}

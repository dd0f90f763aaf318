/*
 * Reading a double into a Decimal fails with a decimal-conversion error when from_f64 gives
 * nothing; writing emits the Decimal as a double.
 */
#include "decimal_readers.h"

#include "decimal/float_conversion.h"

namespace kestrune::serde {

bool decimal_from_float(double f, kdecimal::Decimal& out, ReadState& st) {
  std::optional<kdecimal::Decimal> d = kdecimal::from_f64(f);
  if (!d) return st.fail(errors::decimal_conversion());
  out = *d;
  return true;
}

void Codec<kdecimal::Decimal>::write(const kdecimal::Decimal& d, JsonWriter& w) { w.f64(kdecimal::to_f64(d)); }

}  // namespace kestrune::serde

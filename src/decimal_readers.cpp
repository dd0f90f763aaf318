#include "decimal_readers.h"

#include "decimal/float_conversion.h"

namespace kestrune::serde {

bool decimal_from_float(double f, kdecimal::Decimal& out, ReadState& st) {
  std::optional<kdecimal::Decimal> d = kdecimal::from_f64(f);
  if (!d) return st.fail(errors::decimal_conversion());
  out = *d;
  return true;
}

bool Codec<kdecimal::Decimal>::read(const Value& v, kdecimal::Decimal& out, ReadState& st) {
  switch (v.kind()) {
    case Value::Kind::kU64: out = kdecimal::Decimal::from_u64(v.as_u64()); return true;
    case Value::Kind::kI64: out = kdecimal::Decimal::from_i64(v.as_i64()); return true;
    case Value::Kind::kF64: return decimal_from_float(v.as_f64(), out, st);
    default: return st.fail(errors::invalid_type(found::of(v), kExpecting));
  }
}

void Codec<kdecimal::Decimal>::write(const kdecimal::Decimal& d, JsonWriter& w) { w.f64(kdecimal::to_f64(d)); }

bool Codec<std::vector<kdecimal::Decimal>>::read(const Value& v, std::vector<kdecimal::Decimal>& out,
                                                 ReadState& st) {
  if (!v.is_list()) return st.fail(errors::invalid_type(found::of(v), kExpecting));
  out.clear();
  out.reserve(v.as_list().size());
  for (const Value& item : v.as_list()) {
    if (!Codec<kdecimal::Decimal>::read(item, out.emplace_back(), st)) return false;
  }
  return true;
}

void Codec<std::vector<kdecimal::Decimal>>::write(const std::vector<kdecimal::Decimal>& xs, JsonWriter& w) {
  w.raw('[');
  for (size_t i = 0; i < xs.size(); ++i) {
    if (i) w.raw(',');
    Codec<kdecimal::Decimal>::write(xs[i], w);
  }
  w.raw(']');
}

bool Codec<std::vector<std::vector<kdecimal::Decimal>>>::read(
    const Value& v, std::vector<std::vector<kdecimal::Decimal>>& out, ReadState& st) {
  if (!v.is_list()) return st.fail(errors::invalid_type(found::of(v), kExpecting));
  out.clear();
  out.reserve(v.as_list().size());
  for (const Value& item : v.as_list()) {
    if (!Codec<std::vector<kdecimal::Decimal>>::read(item, out.emplace_back(), st)) return false;
  }
  return true;
}

void Codec<std::vector<std::vector<kdecimal::Decimal>>>::write(
    const std::vector<std::vector<kdecimal::Decimal>>& xs, JsonWriter& w) {
  w.raw('[');
  for (size_t i = 0; i < xs.size(); ++i) {
    if (i) w.raw(',');
    Codec<std::vector<kdecimal::Decimal>>::write(xs[i], w);
  }
  w.raw(']');
}

}  // namespace kestrune::serde

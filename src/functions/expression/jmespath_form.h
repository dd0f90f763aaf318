// The JMESPath form of the kit's values, generated from the record declarations:
// a record is an object of its present fields (an absent optional has no entry,
// never null), a union tagged by a key adds its tag, an untagged union is its
// variant's form, a unit variant is its name; every object has its keys in
// ascending byte order. Numbers keep their kind: integers stay integers,
// doubles stay doubles (non-finite ones become null) and decimals become
// doubles. The writer counts the values it makes, for the compile budget.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "decimal/decimal.h"
#include "decimal/float_conversion.h"
#include "jmespath/value.h"
#include "serde/record.h"
#include "serde/value.h"

namespace kestrune::functions::expression {

class JmespathWriter {
 public:
  template <class T>
  jmespath::Value operator()(const T& x);

  // Values made so far.
  uint64_t nodes() const { return nodes_; }

 private:
  template <class T>
  void fields(const T& x, std::vector<jmespath::Object::Entry>& out);
  template <class T>
  void union_fields(const T& x, std::vector<jmespath::Object::Entry>& out);

  uint64_t nodes_ = 0;
};

jmespath::Value jmespath_of_json(const serde::Value& v, uint64_t& nodes);

template <class T>
void JmespathWriter::fields(const T& x, std::vector<jmespath::Object::Entry>& out) {
  serde::for_each_field<T>([&](const auto& f, auto) {
    using Type = typename std::decay_t<decltype(f)>::Type;
    const Type& member = x.*(f.member);
    if constexpr (serde::RecordType<Type>) {
      if (f.flags & serde::kFlatten) return fields(member, out);
    } else if constexpr (serde::UnionType<Type>) {
      if (f.flags & serde::kFlatten) return union_fields(member, out);
    }
    if constexpr (serde::IsOptional<Type>::value) {
      if (!member) return;
      out.emplace_back(std::string(f.name), (*this)(*member));
    } else {
      out.emplace_back(std::string(f.name), (*this)(member));
    }
  });
}

// A union's entries inside an object: a tagged one's tag then its variant's
// fields, an untagged one's variant's fields.
template <class T>
void JmespathWriter::union_fields(const T& x, std::vector<jmespath::Object::Entry>& out) {
  constexpr auto info = T::union_info();
  if constexpr (info.kind == serde::UnionKind::kInternal) {
    ++nodes_;
    out.emplace_back(std::string(info.tag),
                     jmespath::Value::string(std::string(info.variants[x.value.index()])));
  }
  std::visit(
      [&](const auto& alt) {
        using Alt = std::decay_t<decltype(alt)>;
        if constexpr (serde::RecordType<Alt>) {
          fields(alt, out);
        } else if constexpr (serde::UnionType<Alt>) {
          union_fields(alt, out);
        }
      },
      x.value);
}

template <class T>
jmespath::Value JmespathWriter::operator()(const T& x) {
  ++nodes_;
  if constexpr (serde::RecordType<T>) {
    std::vector<jmespath::Object::Entry> entries;
    fields(x, entries);
    return jmespath::Value::object(jmespath::Object::from_entries(std::move(entries)));
  } else if constexpr (serde::UnionType<T>) {
    constexpr auto info = T::union_info();
    if constexpr (info.kind == serde::UnionKind::kInternal) {
      std::vector<jmespath::Object::Entry> entries;
      union_fields(x, entries);
      return jmespath::Value::object(jmespath::Object::from_entries(std::move(entries)));
    } else {
      return std::visit(
          [&](const auto& alt) -> jmespath::Value {
            using Alt = std::decay_t<decltype(alt)>;
            if constexpr (info.kind == serde::UnionKind::kUntagged) {
              --nodes_;  // the variant counts itself
              return (*this)(alt);
            } else if constexpr (std::is_same_v<Alt, serde::Unit>) {
              return jmespath::Value::string(std::string(info.variants[x.value.index()]));
            } else {
              jmespath::Object o;
              o.insert(std::string(info.variants[x.value.index()]), (*this)(alt));
              return jmespath::Value::object(std::move(o));
            }
          },
          x.value);
    }
  } else if constexpr (serde::EnumType<T>) {
    return jmespath::Value::string(std::string(x.name()));
  } else if constexpr (std::is_same_v<T, std::string>) {
    return jmespath::Value::string(x);
  } else if constexpr (std::is_same_v<T, bool>) {
    return jmespath::Value::boolean(x);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    return jmespath::Value::integer(x);
  } else if constexpr (std::is_integral_v<T>) {
    return jmespath::Value::unsigned_integer(x);
  } else if constexpr (std::is_same_v<T, double>) {
    return std::isfinite(x) ? jmespath::Value::floating(x) : jmespath::Value::null();
  } else if constexpr (std::is_same_v<T, kdecimal::Decimal>) {
    return jmespath::Value::floating(kdecimal::to_f64(x));
  } else if constexpr (std::is_same_v<T, serde::Unit>) {
    return jmespath::Value::null();
  } else if constexpr (std::is_same_v<T, serde::Value>) {
    --nodes_;
    return jmespath_of_json(x, nodes_);
  } else if constexpr (requires { x.entries; }) {  // serde::IndexMap
    std::vector<jmespath::Object::Entry> entries;
    entries.reserve(x.entries.size());
    for (const auto& [k, v] : x.entries) entries.emplace_back(k, (*this)(v));
    return jmespath::Value::object(jmespath::Object::from_entries(std::move(entries)));
  } else if constexpr (requires {
                         x.size();
                         x.begin();
                       }) {  // std::vector
    jmespath::Array items;
    items.reserve(x.size());
    for (const auto& item : x) items.push_back((*this)(item));
    return jmespath::Value::array(std::move(items));
  } else if constexpr (serde::IsOptional<T>::value) {
    --nodes_;
    return x ? (*this)(*x) : jmespath::Value::null();
  } else {
    static_assert(sizeof(T) == 0, "no JMESPath form for this type");
  }
}

}  // namespace kestrune::functions::expression

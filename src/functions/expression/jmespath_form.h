// The JMESPath form of the kit's values, generated from the record declarations:
// a record is an object of its present fields (an absent optional has no entry,
// never null), a union tagged by a key adds its tag, an untagged union is its
// variant's form, a unit variant is its name; every object has its keys in
// ascending byte order. Numbers keep their kind: integers stay integers,
// doubles stay doubles (non-finite ones become null) and decimals become
// doubles. The writer is a sink of the record walk and counts the values it
// makes and the bytes of their texts (strings and keys), for the compile budget.
#pragma once

#include <algorithm>
#include <array>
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
#include "serde/json.h"
#include "serde/record.h"
#include "serde/value.h"
#include "serde/walk.h"

namespace kestrune::functions::expression {

// Calls fn(entry) for a map's entries in ascending byte order of their keys,
// stably: an object given its entries in that order need not sort them, which
// would swap them whole.
template <class Entries, class Fn>
void for_each_in_key_order(const Entries& entries, Fn&& fn) {
  const size_t n = entries.size();
  std::array<uint32_t, 16> few;
  std::vector<uint32_t> many;
  uint32_t* order = few.data();
  if (n > few.size()) {
    many.resize(n);
    order = many.data();
  }
  for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
  // Decided on the first byte where it can: most keys differ there.
  auto before = [&](uint32_t a, uint32_t b) {
    const std::string& x = entries[a].first;
    const std::string& y = entries[b].first;
    if (!x.empty() && !y.empty() && x[0] != y[0])
      return static_cast<unsigned char>(x[0]) < static_cast<unsigned char>(y[0]);
    return x < y;
  };
  if (n <= few.size()) {
    for (size_t i = 1; i < n; ++i) {
      for (size_t j = i; j > 0 && before(order[j], order[j - 1]); --j) std::swap(order[j], order[j - 1]);
    }
  } else {
    std::stable_sort(order, order + n, before);
  }
  for (size_t i = 0; i < n; ++i) fn(entries[order[i]]);
}

// A sink of the one record walk.
class JmespathWriter {
 public:
  template <class T>
  jmespath::Value operator()(const T& x) {
    return serde::walk(x, *this);
  }

  // Values made so far, and the bytes of their texts.
  uint64_t nodes() const { return nodes_; }
  uint64_t bytes() const { return bytes_; }

  using Result = jmespath::Value;
  using Map = std::vector<jmespath::Object::Entry>;
  static constexpr serde::Absent kAbsent = serde::Absent::kLeftOut;

  Map open_map() {
    ++nodes_;
    return {};
  }
  template <class Fn>
  bool entry(Map& m, const serde::Name& key, Fn&& value) {
    bytes_ += key.text.size();
    m.emplace_back(std::string(key.text), value());
    return true;
  }
  jmespath::Value close_map(Map& m, bool) {
    return jmespath::Value::object(jmespath::Object::from_entries(std::move(m)));
  }
  jmespath::Value name(const serde::Name& n) {
    ++nodes_;
    bytes_ += n.text.size();
    return jmespath::Value::string(std::string(n.text));
  }
  template <class F>
  jmespath::Value field(const typename F::Type& member) {
    static_assert(!serde::CodecWrites<F, serde::JsonWriter>,
                  "a field written by its codec has no JMESPath form");
    return (*this)(member);
  }
  template <class T>
  jmespath::Value leaf(const T& x);

 private:
  uint64_t nodes_ = 0;
  uint64_t bytes_ = 0;
};

jmespath::Value jmespath_of_json(const serde::Value& v, uint64_t& nodes, uint64_t& bytes);

class InputText;
struct InputValue;

// A function input's JMESPath form as a view, equal to what JmespathWriter
// writes: texts are borrowed from `input`, arrays and objects are filled when
// a search first reads them, and a content part is written whole when its
// holder is filled. `input` must outlive the view and every value taken from it.
jmespath::Value jmespath_input_view(const InputValue& input);

// The values and text bytes that JmespathWriter counts for `input`, making none.
struct FormSize {
  uint64_t nodes = 0;
  uint64_t bytes = 0;
};
FormSize jmespath_form_size(const InputValue& input);

template <class T>
jmespath::Value JmespathWriter::leaf(const T& x) {
  if constexpr (serde::IsOptional<T>::value) {
    return x ? (*this)(*x) : jmespath::Value::null();
  } else if constexpr (std::is_same_v<T, serde::Value>) {
    return jmespath_of_json(x, nodes_, bytes_);
  } else {
    ++nodes_;
    if constexpr (std::is_same_v<T, std::string>) {
      bytes_ += x.size();
      return jmespath::Value::string(x);
    } else if constexpr (std::is_same_v<T, InputText>) {
      bytes_ += x.text().size();
      return jmespath::Value::string(x.text());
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
    } else if constexpr (requires { x.entries; }) {  // serde::IndexMap
      std::vector<jmespath::Object::Entry> entries;
      entries.reserve(x.entries.size());
      for_each_in_key_order(x.entries, [&](const auto& entry) {
        bytes_ += entry.first.size();
        entries.emplace_back(entry.first, (*this)(entry.second));
      });
      return jmespath::Value::object(jmespath::Object::from_entries(std::move(entries)));
    } else if constexpr (requires {
                           x.size();
                           x.begin();
                         }) {  // std::vector
      jmespath::Array items;
      items.reserve(x.size());
      for (const auto& item : x) items.push_back((*this)(item));
      return jmespath::Value::array(std::move(items));
    } else {
      static_assert(sizeof(T) == 0, "no JMESPath form for this type");
    }
  }
}

}  // namespace kestrune::functions::expression

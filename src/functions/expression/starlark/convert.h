// Values across the Starlark boundary.
//
// Into Starlark (`StarlarkWriter`), generated from the record declarations: a
// record is a dict of all its fields in declaration order (an absent optional
// is None), a union tagged by a key is a dict with the tag first, an untagged
// union is its variant, a unit variant is its name; texts, integers, doubles
// and decimals (as doubles) are the plain Starlark values. A dynamic JSON
// value writes an unsigned integer above 2^63 - 1 as a float. The writer is a
// sink of the record walk and never fails.
//
// Back from Starlark (`from_starlark`), each reader tests in the order its
// type fixes and fails with a short text, carried as a conversion error:
//   - a record: "<Name>: expected dict", then the dict's entries in order, a key
//     that is not a string failing with "<Name>: expected string key", a field's
//     value read by the field's reader (an optional's None is absent), other
//     keys ignored; then "<Name>: missing <field>" for the first required field
//     without a value. `StarlarkRecordRules` names the records whose walk stops
//     as soon as every field holds a value, and the fields that read as empty
//     text when missing.
//   - a union tagged by a key: "<Name>: expected dict", "<Name>: missing <tag>",
//     "<Name>: expected string <tag>", "<Name>: unknown <tag>: <value>", then
//     each field of the variant looked up by key ("<Name>: missing <field>");
//     keys that are not strings are passed over.
//   - an enumeration of names: "<Name>: expected string", "<Name>: unknown value: <v>".
//   - a list: "expected list", then every element by its reader (None included).
//   - an optional: None is absent, anything else the inner reader's.
//   - texts "expected string", counts "expected int" / "expected non-negative
//     int" / the int64 overflow text, booleans "expected bool".
// Nested texts pass up unchanged. Every reader is bounded in depth (so a value
// that contains itself fails) and in the values it makes (the compile budget).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "agent/completions/message/assistant_message.h"
#include "agent/completions/message/rich_content.h"
#include "decimal/float_conversion.h"
#include "functions/expression/error.h"
#include "functions/expression/expression.h"
#include "functions/expression/input_value.h"
#include "functions/expression/params.h"
#include "serde/json.h"
#include "serde/record.h"
#include "serde/value.h"
#include "serde/walk.h"
#include "starlark/starlark.h"

namespace kestrune::functions::expression::starlark {

namespace sl = ::starlark;

// ---- Into Starlark ----

// A sink of the one record walk.
class StarlarkWriter {
 public:
  explicit StarlarkWriter(sl::Heap& heap) : heap_(heap) {}

  template <class T>
  sl::Value operator()(const T& x) {
    return serde::walk(x, *this);
  }
  sl::Value json(const serde::Value& v);
  // A task output: an error output is its JSON value itself, not wrapped.
  sl::Value task_output(const TaskOutputRef& out);
  uint64_t nodes() const { return nodes_; }

  using Result = sl::Value;
  using Map = sl::Value;
  static constexpr serde::Absent kAbsent = serde::Absent::kNull;

  sl::Value open_map() {
    ++nodes_;
    return heap_.dict();
  }
  template <class Fn>
  bool entry(sl::Value dict, const serde::Name& key, Fn&& value) {
    put(dict, key.text, value());
    return true;
  }
  sl::Value close_map(sl::Value dict, bool) { return dict; }
  sl::Value name(const serde::Name& n) {
    ++nodes_;
    return heap_.borrowed_str(n.text);
  }
  // A tag is no value of its own in the count (nor when read back).
  sl::Value tag(const serde::Name& n) { return heap_.borrowed_str(n.text); }
  template <class F>
  sl::Value field(const typename F::Type& member) {
    static_assert(!serde::CodecWrites<F, serde::JsonWriter>,
                  "a field written by its codec has no Starlark form");
    return (*this)(member);
  }
  template <class T>
  sl::Value leaf(const T& x);

 private:
  // Keys are unique in every object written (records, input objects, JSON
  // objects), so entries are appended without a lookup.
  void put(sl::Value dict, std::string_view name, sl::Value v) {
    sl::Value k = key(name);
    sl::as_dict(dict)->insert_new(k, v, sl::hash(k));
  }
  // One string per distinct key text, shared by every dict of the evaluation
  // (objects of one input mostly repeat a few keys).
  sl::Value key(std::string_view name);
  static constexpr size_t kMaxSharedKeys = 64;
  // Texts are borrowed: the values written outlive no evaluation.
  sl::Value text(std::string_view s, int64_t code_points = -1) {
    return heap_.borrowed_str(s, code_points);
  }
  sl::Value decimals(const DecimalVector& v);

  sl::Heap& heap_;
  std::vector<std::pair<std::string_view, sl::Value>> keys_;  // the first kMaxSharedKeys texts met
  uint64_t nodes_ = 0;
};

template <class T>
sl::Value StarlarkWriter::leaf(const T& x) {
  if constexpr (serde::IsOptional<T>::value) {
    return x ? (*this)(*x) : sl::Value::none();
  } else if constexpr (std::is_same_v<T, serde::Value>) {
    return json(x);
  } else {
    ++nodes_;
    if constexpr (std::is_same_v<T, std::string>) {
      return text(x);
    } else if constexpr (std::is_same_v<T, InputText>) {
      return text(x.text(), x.code_points());
    } else if constexpr (std::is_same_v<T, bool>) {
      return sl::Value::boolean(x);
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
      return sl::Value::integer(x);
    } else if constexpr (std::is_integral_v<T>) {
      return x <= static_cast<uint64_t>(INT64_MAX)
                 ? sl::Value::integer(static_cast<int64_t>(x))
                 : heap_.big(sl::BigInt(static_cast<uint64_t>(x)));
    } else if constexpr (std::is_same_v<T, double>) {
      return sl::Value::real(x);
    } else if constexpr (std::is_same_v<T, kdecimal::Decimal>) {
      return sl::Value::real(kdecimal::to_f64(x));
    } else if constexpr (std::is_same_v<T, serde::Unit>) {
      return sl::Value::none();
    } else if constexpr (requires { x.entries; }) {  // serde::IndexMap
      sl::Value dict = heap_.dict();
      sl::as_dict(dict)->entries.reserve(x.entries.size());
      for (const auto& [k, v] : x.entries) put(dict, k, (*this)(v));
      return dict;
    } else if constexpr (requires {
                           x.size();
                           x.begin();
                         }) {  // std::vector
      std::vector<sl::Value> items;
      items.reserve(x.size());
      for (const auto& item : x) items.push_back((*this)(item));
      return heap_.list(std::move(items));
    } else {
      static_assert(sizeof(T) == 0, "no Starlark form for this type");
    }
  }
}

// The root's input for the Starlark evaluations of one operation, written once.
// Evaluations share it frozen; one that tries to change it runs again on a copy
// of its own (dicts with their hashes, lists; the strings shared), so that no
// evaluation sees another's changes.
class InputPrototype {
 public:
  // The shared form; `nodes` grows by the values written the first time.
  sl::Value shared(const InputValue& input, uint64_t& nodes);
  // A copy in `heap` that the evaluation may change; `nodes` grows by its size.
  sl::Value copy(const InputValue& input, sl::Heap& heap, uint64_t& nodes);
  // The values the input's form holds.
  uint64_t size() const { return size_; }

 private:
  sl::Heap heap_;
  sl::Value prototype_;
  const InputValue* of_ = nullptr;
  uint64_t size_ = 0;
};

// ---- Back from Starlark ----

// The state of one conversion: nesting depth and the values made so far (and,
// when measured, the bytes of their texts).
struct ReadContext {
  int depth = 0;
  uint64_t nodes = 0;
  uint64_t bytes = 0;
  uint64_t max_nodes = UINT64_MAX;
};

// No Starlark operation makes a string that is not UTF-8, but the check
// stays: no text of a result may be one.
Status check_utf8(std::string_view text);
// A message that quotes such a string shows its stray bytes as \xNN.
std::string escape_invalid_utf8(std::string text);

inline ExpressionError conversion(std::string message) {
  return ExpressionError::starlark_conversion(escape_invalid_utf8(std::move(message)));
}

template <class T>
struct FromStarlark;  // static Status read(sl::Value v, T& out, ReadContext& cx)

template <class T>
Status from_starlark(sl::Value v, T& out, ReadContext& cx);

// Counts one level and one value for the life of a scope.
class ReadLevel {
 public:
  explicit ReadLevel(ReadContext& cx) : cx_(cx) {
    ++cx_.depth;
    ++cx_.nodes;
  }
  ~ReadLevel() { --cx_.depth; }
  ReadLevel(const ReadLevel&) = delete;
  ReadLevel& operator=(const ReadLevel&) = delete;
  Status check() const;

 private:
  ReadContext& cx_;
};

// The walk a record's reader follows, which differs from record to record.
template <class T>
struct StarlarkRecordRules {
  static constexpr std::string_view kName = T::kName;
  // Stop the walk as soon as every field holds a value.
  static constexpr bool kStopWhenComplete = false;
  // Required text fields that read as "" when the key is missing.
  static constexpr std::array<std::string_view, 0> kEmptyWhenMissing{};
};

template <>
struct StarlarkRecordRules<agent::completions::message::ImageUrl> {
  static constexpr std::string_view kName = "ImageUrl";
  static constexpr bool kStopWhenComplete = true;
  static constexpr std::array<std::string_view, 0> kEmptyWhenMissing{};
};

template <>
struct StarlarkRecordRules<agent::completions::message::InputAudio> {
  static constexpr std::string_view kName = "InputAudio";
  static constexpr bool kStopWhenComplete = true;
  static constexpr std::array<std::string_view, 2> kEmptyWhenMissing{"data", "format"};
};

// How a union tagged by a key reads its variant: each of the variant's fields
// looked up by key, or (`kVariantReadsDict`) the whole dict, tag included,
// handed to the variant's own reader and its walk.
template <class T>
struct StarlarkUnionRules {
  static constexpr bool kVariantReadsDict = false;
};

// The tool call's reader reads no "type": every call read is a function call.
template <>
struct StarlarkRecordRules<agent::completions::message::FunctionToolCall> {
  static constexpr std::string_view kName = "AssistantToolCall";
  static constexpr bool kStopWhenComplete = true;
  static constexpr std::array<std::string_view, 1> kEmptyWhenMissing{"id"};
};

template <>
struct StarlarkRecordRules<agent::completions::message::AssistantToolCallFunction> {
  static constexpr std::string_view kName = "AssistantToolCallFunction";
  static constexpr bool kStopWhenComplete = true;
  static constexpr std::array<std::string_view, 0> kEmptyWhenMissing{};
};

namespace detail {

inline bool is_str(sl::Value v) {
  return v.tag == sl::Tag::String;
}

template <class Type>
bool holds_value(const Type& member) {
  if constexpr (serde::IsOptional<Type>::value) {
    return member.has_value();
  } else {
    return true;
  }
}

template <class T>
Status read_record(sl::Value v, T& out, ReadContext& cx) {
  using Rules = StarlarkRecordRules<T>;
  const std::string name(Rules::kName);
  if (v.tag != sl::Tag::Dict) return conversion(name + ": expected dict");
  constexpr size_t n = serde::field_count<T>();
  bool seen[n + 1] = {};
  size_t complete = 0;
  Status status;
  for (const sl::DictObj::Entry& e : sl::as_dict(v)->entries) {
    if (!e.live) continue;
    if (Rules::kStopWhenComplete && complete == n) break;
    if (!is_str(e.key)) return conversion(name + ": expected string key");
    int idx = serde::field_index<T>(sl::sv(e.key));
    if (idx < 0) continue;
    // A dict's keys are unique, so each field is met at most once.
    serde::visit_field<T>(idx, [&](const auto& f) {
      auto& member = out.*(f.member);
      status = from_starlark(e.value, member, cx);
      seen[idx] = true;
      if (!status && holds_value(member)) ++complete;
    });
    if (status) return status;
  }
  serde::for_each_field<T>([&](const auto& f, auto i) {
    using Type = typename std::decay_t<decltype(f)>::Type;
    if (status || seen[i.value] || serde::IsOptional<Type>::value || (f.flags & serde::kDefault))
      return;
    for (std::string_view empty : Rules::kEmptyWhenMissing) {
      if (empty == f.name) return;  // the member keeps its empty text
    }
    status = conversion(name + ": missing " + std::string(f.name));
  });
  return status;
}

// A union tagged by a key: the tag, then each field of its variant by key.
template <class T>
Status read_internal(sl::Value v, T& out, ReadContext& cx) {
  using V = decltype(out.value);
  constexpr auto info = T::union_info();
  const std::string name(info.name);
  const std::string tag(info.tag);
  if (v.tag != sl::Tag::Dict) return conversion(name + ": expected dict");
  auto lookup = [&](std::string_view key) -> const sl::Value* {
    for (const sl::DictObj::Entry& e : sl::as_dict(v)->entries) {
      if (e.live && is_str(e.key) && sl::sv(e.key) == key) return &e.value;
    }
    return nullptr;
  };
  const sl::Value* tag_value = lookup(info.tag);
  if (!tag_value) return conversion(name + ": missing " + tag);
  if (!is_str(*tag_value)) return conversion(name + ": expected string " + tag);
  std::string_view tag_text = sl::sv(*tag_value);
  size_t index = info.variants.size();
  for (size_t i = 0; i < info.variants.size(); ++i) {
    if (info.variants[i] == tag_text) index = i;
  }
  if (index == info.variants.size())
    return conversion(name + ": unknown " + tag + ": " + std::string(tag_text));
  Status status;
  serde::visit_alternative<V>(index, [&](auto i) {
    using Alt = std::variant_alternative_t<i.value, V>;
    Alt& alt = out.value.template emplace<i.value>();
    if constexpr (StarlarkUnionRules<T>::kVariantReadsDict) {
      status = from_starlark(v, alt, cx);
    } else {
      serde::for_each_field<Alt>([&](const auto& f, auto) {
        if (status) return;
        const sl::Value* field = lookup(f.name);
        if (!field) {
          status = conversion(name + ": missing " + std::string(f.name));
          return;
        }
        status = from_starlark(*field, alt.*(f.member), cx);
      });
    }
  });
  return status;
}

// An enumeration: one of its names.
template <class T>
Status read_names(sl::Value v, T& out) {
  const std::string name(T::kName);
  if (!is_str(v)) return conversion(name + ": expected string");
  std::string_view text = sl::sv(v);
  for (size_t i = 0; i < T::kValues.size(); ++i) {
    if (T::kValues[i] != text) continue;
    out = T::at(i);
    return std::nullopt;
  }
  return conversion(name + ": unknown value: " + std::string(text));
}

}  // namespace detail

template <class T>
Status from_starlark(sl::Value v, T& out, ReadContext& cx) {
  ReadLevel level(cx);
  if (Status s = level.check()) return s;
  if constexpr (requires { FromStarlark<T>::read(v, out, cx); }) {
    return FromStarlark<T>::read(v, out, cx);
  } else if constexpr (serde::RecordType<T>) {
    return detail::read_record(v, out, cx);
  } else if constexpr (serde::EnumType<T>) {
    return detail::read_names(v, out);
  } else if constexpr (serde::UnionType<T>) {
    if constexpr (T::union_info().kind == serde::UnionKind::kInternal) {
      return detail::read_internal(v, out, cx);
    } else {
      static_assert(sizeof(T) == 0, "no Starlark reader for this union");
    }
  } else {
    static_assert(sizeof(T) == 0, "no Starlark reader for this type");
  }
}

// ---- Leaf readers ----

template <>
struct FromStarlark<std::string> {
  static Status read(sl::Value v, std::string& out, ReadContext&);
};

template <>
struct FromStarlark<bool> {
  static Status read(sl::Value v, bool& out, ReadContext&);
};

// A count: an int in 0 .. 2^63 - 1.
template <>
struct FromStarlark<uint64_t> {
  static Status read(sl::Value v, uint64_t& out, ReadContext&);
};

template <>
struct FromStarlark<serde::Value> {
  static Status read(sl::Value v, serde::Value& out, ReadContext& cx);
};

template <>
struct FromStarlark<TaskOutputOwned> {
  static Status read(sl::Value v, TaskOutputOwned& out, ReadContext& cx);
};

template <>
struct FromStarlark<InputValue> {
  static Status read(sl::Value v, InputValue& out, ReadContext& cx);
};

}  // namespace kestrune::functions::expression::starlark
namespace kestrune::functions::expression {
struct InputValueExpression;
}
namespace kestrune::functions::expression::starlark {

// The same tests as an input value, every member and element a literal.
template <>
struct FromStarlark<InputValueExpression> {
  static Status read(sl::Value v, InputValueExpression& out, ReadContext& cx);
};

template <class T>
struct FromStarlark<std::optional<T>> {
  static Status read(sl::Value v, std::optional<T>& out, ReadContext& cx) {
    if (v.is_none()) {
      out.reset();
      return std::nullopt;
    }
    return from_starlark(v, out.emplace(), cx);
  }
};

template <class T>
struct FromStarlark<std::vector<T>> {
  static Status read(sl::Value v, std::vector<T>& out, ReadContext& cx) {
    if (v.tag != sl::Tag::List) return conversion("expected list");
    const auto& items = sl::as_list(v)->items;
    out.clear();
    out.reserve(items.size());
    for (sl::Value item : items) {
      if (Status s = from_starlark(item, out.emplace_back(), cx)) return s;
    }
    return std::nullopt;
  }
};

// A Starlark result is always a literal.
template <class T>
struct FromStarlark<WithExpression<T>> {
  static Status read(sl::Value v, WithExpression<T>& out, ReadContext& cx) {
    return from_starlark(v, out.value.template emplace<1>(), cx);
  }
};

// A tool call reads no "type": every call read from Starlark is a function call.
template <>
struct FromStarlark<agent::completions::message::AssistantToolCall> {
  static Status read(sl::Value v, agent::completions::message::AssistantToolCall& out,
                     ReadContext& cx) {
    return from_starlark(v, out.value.template emplace<0>(), cx);
  }
};

// Counts the values `v` holds (shared parts as often as they occur) without
// making any, so that a value too large to convert fails before it takes any
// memory; past the depth bound it stops looking (the readers report that).
Status measure(sl::Value v, ReadContext& cx);

// The content kinds a dict's "type" names when it is meant as a content part.
bool names_content_kind(sl::Value dict);

}  // namespace kestrune::functions::expression::starlark

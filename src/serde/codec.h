// Reading records from the value tree and writing them as compact JSON, generated
// from the declarations of record.h. Leaf types (texts, numbers, lists, maps,
// dynamic values) have a Codec<T> specialisation with the same two operations.
//
// Reading from the tree accepts only exact kinds (no truthiness, no integer
// conversion of booleans), byte strings as text when they are UTF-8, records as
// lists of their fields, and keys and tags given by position.
#pragma once

#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "serde/errors.h"
#include "serde/json.h"
#include "serde/record.h"
#include "serde/value.h"
#include "serde/walk.h"

namespace kestrune::serde {

// The error of a failed read. While `quiet` is raised (a variant being tried) the
// texts are not kept, since only the union's own summary can surface. `aborted`:
// the host has an exception pending that must reach the caller as it is (an
// interrupt, exhausted memory); no text replaces it and no alternative is tried.
struct ReadState {
  std::string error;
  int quiet = 0;
  int depth = 0;  // containers entered by readers that walk input recursively
  bool aborted = false;
  uint32_t work = 0;  // nodes visited, for the host's periodic interrupt check

  bool fail(std::string message) {
    if (quiet == 0 && !aborted) error = std::move(message);
    return false;
  }
};

bool is_valid_utf8(std::string_view s);

// Counts one level of nesting for the life of a scope; `ok()` is false past kMaxDepth.
class DepthGuard {
 public:
  explicit DepthGuard(ReadState& st) : st_(st) { ++st_.depth; }
  ~DepthGuard() { --st_.depth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
  bool ok() const { return st_.depth <= kMaxDepth; }

 private:
  ReadState& st_;
};

template <class T>
struct Codec;

template <class T>
bool read_value(const Value& v, T& out, ReadState& st);
template <class T>
void write_json(const T& x, JsonWriter& w);

// The expectation that names a record or union in invalid-type texts.
template <class T>
std::string expecting() {
  if constexpr (RecordType<T>) {
    if constexpr (requires { T::kVariant; }) {
      if (T::kVariant) return "struct variant " + std::string(T::kName);
    }
    return "struct " + std::string(T::kName);
  } else if constexpr (EnumType<T>) {
    return "enum " + std::string(T::kName);
  } else if constexpr (UnionType<T>) {
    constexpr auto info = T::union_info();
    if constexpr (info.kind == UnionKind::kInternal) {
      return "internally tagged enum " + std::string(info.name);
    } else if constexpr (info.kind == UnionKind::kExternal) {
      return "enum " + std::string(info.name);
    } else {
      return "untagged enum " + std::string(info.name);
    }
  } else {
    return std::string(Codec<T>::kExpecting);
  }
}

// Whether reading T from Python needs a buffered copy first.
template <class T>
constexpr bool needs_buffer() {
  if constexpr (UnionType<T>) {
    return T::union_info().kind != UnionKind::kExternal;
  } else if constexpr (RecordType<T>) {
    return has_flatten<T>();
  } else {
    return false;
  }
}

namespace detail {

inline const Value::Entry& entry_of(const Value::Entry& e) { return e; }
inline const Value::Entry& entry_of(const Value::Entry* e) { return *e; }

// An identifier (field or variant) given by position: only 8- and 64-bit
// integers qualify, as the tree keeps the narrowest width of each integer.
inline bool positional_identifier(const Value& key) {
  return key.kind() == Value::Kind::kU64 && (key.width() == 8 || key.width() == 64);
}

// A field codec may override only some operations; the others stay the type's own.
template <class F>
bool read_field(const F& f, const Value& v, typename F::Type& member, ReadState& st) {
  if constexpr (requires { F::Codec::read(v, member, st); }) {
    return F::Codec::read(v, member, st);
  } else {
    return read_value(v, member, st);
  }
}

// Field position of a key: >= 0 a field, -1 no field (skipped), -2 an error.
template <class T>
int key_index(const Value& key, ReadState& st, bool text_only) {
  switch (key.kind()) {
    case Value::Kind::kStr:
    case Value::Kind::kBytes:
      return field_index<T>(key.as_str());
    default:
      if (text_only) return -1;
      if (positional_identifier(key)) {
        return key.as_u64() < field_count<T>() ? static_cast<int>(key.as_u64()) : -1;
      }
      st.fail(errors::invalid_type(found::of(key), "field identifier"));
      return -2;
  }
}

// A record may declare `std::optional<std::string> read_check() const`, a rule
// across its fields run once all of them are read; its text is the error.
template <class T>
bool check_record(const T& out, ReadState& st) {
  if constexpr (requires { out.read_check(); }) {
    if (auto error = out.read_check()) return st.fail(std::move(*error));
  }
  return true;
}

template <class T>
bool missing_fields(const bool* seen, ReadState& st) {
  bool ok = true;
  for_each_field<T>([&](const auto& f, auto i) {
    if (!ok || seen[i.value] || may_be_missing(f)) return;
    ok = st.fail(errors::missing_field(f.name));
  });
  return ok;
}

template <class T>
bool finish_record(T& out, const bool* seen, ReadState& st) {
  return missing_fields<T>(seen, st) && check_record(out, st);
}

template <class T, class Entries>
bool read_internal_entries(const Entries& entries, T& out, ReadState& st, bool direct);
template <class T>
bool read_flattened_union(const std::vector<const Value::Entry*>& rest, T& out, ReadState& st);

// Reads a record from map entries (a map's own, or the leftovers handed to a
// flattened member). `text_only`: keys by position do not name fields.
template <class T, class Entries>
bool read_record_entries(const Entries& entries, T& out, ReadState& st, bool text_only) {
  constexpr size_t n = field_count<T>();
  bool seen[n + 1] = {};
  std::vector<const Value::Entry*> rest;
  for (const auto& item : entries) {
    const Value::Entry& e = entry_of(item);
    int idx = key_index<T>(e.first, st, text_only || has_flatten<T>());
    if (idx == -2) return false;
    bool flat = false;
    if (idx >= 0) visit_field<T>(idx, [&](const auto& f) { flat = f.flags & kFlatten; });
    if (idx < 0 || flat) {
      if constexpr (has_flatten<T>()) rest.push_back(&e);
      continue;
    }
    if (seen[idx]) {
      std::string_view name;
      visit_field<T>(idx, [&](const auto& f) { name = f.name; });
      return st.fail(errors::duplicate_field(name));
    }
    seen[idx] = true;
    bool ok = true;
    visit_field<T>(idx, [&](const auto& f) { ok = read_field(f, e.second, out.*(f.member), st); });
    if (!ok) return false;
  }
  if constexpr (has_flatten<T>()) {
    // The record's own missing fields are named before a flattened member fails.
    if (!missing_fields<T>(seen, st)) return false;
    bool ok = true;
    for_each_field<T>([&](const auto& f, auto) {
      if (ok && (f.flags & kFlatten)) {
        using Type = typename std::decay_t<decltype(f)>::Type;
        if constexpr (RecordType<Type>) {
          ok = read_record_entries(rest, out.*(f.member), st, true);
        } else if constexpr (UnionType<Type>) {
          ok = read_flattened_union(rest, out.*(f.member), st);
        }
      }
    });
    if (!ok) return false;
  }
  return finish_record(out, seen, st);
}

template <class T>
bool read_record_list(const Value::List& items, T& out, ReadState& st) {
  constexpr size_t n = field_count<T>();
  bool ok = true;
  for_each_field<T>([&](const auto& f, auto i) {
    if (!ok) return;
    if (i.value >= items.size()) {
      if (f.flags & kDefault) return;  // a trailing field with a default may be left off
      // The position of the first missing field that has no default.
      ok = st.fail(errors::invalid_length(
          i.value, expecting<T>() + " with " + std::to_string(n) + (n == 1 ? " element" : " elements")));
      return;
    }
    ok = read_field(f, items[i.value], out.*(f.member), st);
  });
  if (ok && items.size() > n) return st.fail(errors::extra_elements(items.size(), n));
  return ok && check_record(out, st);
}

template <class T>
bool read_record(const Value& v, T& out, ReadState& st) {
  if (v.is_map()) return read_record_entries(v.as_map(), out, st, false);
  if (v.is_list() && !has_flatten<T>()) return read_record_list(v.as_list(), out, st);
  return st.fail(errors::invalid_type(found::of(v), expecting<T>()));
}

// Variant position named by a tag value, or -1 with the error set.
template <size_t N>
int variant_index(const Value& tag, const std::array<std::string_view, N>& variants, ReadState& st) {
  if (tag.kind() == Value::Kind::kStr || tag.kind() == Value::Kind::kBytes) {
    for (size_t i = 0; i < N; ++i) {
      if (variants[i] == tag.as_str()) return static_cast<int>(i);
    }
    st.fail(errors::unknown_variant(
        tag.kind() == Value::Kind::kBytes ? lossy_utf8(tag.as_str()) : tag.as_str(), variants));
    return -1;
  }
  if (positional_identifier(tag)) {
    if (tag.as_u64() < N) return static_cast<int>(tag.as_u64());
    st.fail(errors::invalid_value(found::unsigned_int(tag.as_u64()),
                                  "variant index 0 <= i < " + std::to_string(N)));
    return -1;
  }
  st.fail(errors::invalid_type(found::of(tag), "variant identifier"));
  return -1;
}

template <class Alt, class Entries>
bool read_variant_entries(const Entries& entries, Alt& out, ReadState& st) {
  if constexpr (RecordType<Alt>) {
    return read_record_entries(entries, out, st, false);
  } else if constexpr (std::is_same_v<Alt, Unit>) {
    return true;
  } else {
    Value::Map copy;
    for (const auto& item : entries) copy.push_back(entry_of(item));
    return read_value(Value::map(std::move(copy)), out, st);
  }
}

// Reads a tagged union from map entries (a map's own, or the leftovers handed to
// a flattened member). `direct`: the union is read straight from a Python
// argument, where the tag value is an identifier that only a str can give.
template <class T, class Entries>
bool read_internal_entries(const Entries& entries, T& out, ReadState& st, bool direct) {
  using V = decltype(out.value);
  constexpr auto info = T::union_info();
  const Value* tag = nullptr;
  std::vector<const Value::Entry*> rest;
  for (const auto& item : entries) {
    const Value::Entry& e = entry_of(item);
    bool is_tag = (e.first.kind() == Value::Kind::kStr || e.first.kind() == Value::Kind::kBytes) &&
                  e.first.as_str() == info.tag;
    if (!is_tag) {
      rest.push_back(&e);
    } else if (tag) {
      return st.fail(errors::duplicate_field(info.tag));
    } else {
      tag = &e.second;
    }
  }
  if (!tag) return st.fail(errors::missing_field(info.tag));
  if (direct && tag->kind() != Value::Kind::kStr) return st.fail(errors::dict_keys_must_be_str());
  int idx = variant_index(*tag, info.variants, st);
  if (idx < 0) return false;
  bool ok = false;
  visit_alternative<V>(idx, [&](auto i) {
    std::variant_alternative_t<i.value, V> alt{};
    if ((ok = read_variant_entries(rest, alt, st))) out.value.template emplace<i.value>(std::move(alt));
  });
  return ok;
}

// A union read from the entries its holder left over. An untagged one tries each
// variant on the same entries, so nothing is copied.
template <class T>
bool read_flattened_union(const std::vector<const Value::Entry*>& rest, T& out, ReadState& st) {
  using V = decltype(out.value);
  constexpr auto info = T::union_info();
  if constexpr (info.kind == UnionKind::kInternal) {
    return read_internal_entries(rest, out, st, false);
  } else if constexpr (info.kind == UnionKind::kUntagged) {
    bool ok = false;
    ++st.quiet;
    for (size_t i = 0; i < std::variant_size_v<V> && !ok; ++i) {
      visit_alternative<V>(i, [&](auto k) {
        using Alt = std::variant_alternative_t<k.value, V>;
        Alt alt{};
        if constexpr (RecordType<Alt>) {
          ok = read_record_entries(rest, alt, st, true);
        } else if constexpr (UnionType<Alt>) {
          ok = read_flattened_union(rest, alt, st);
        }
        if (ok) out.value.template emplace<k.value>(std::move(alt));
      });
    }
    --st.quiet;
    return ok || st.fail(errors::no_variant_matched(info.name));
  } else {
    return true;  // never flattened
  }
}

template <class T>
bool read_internal(const Value& v, T& out, ReadState& st, bool direct = false) {
  using V = decltype(out.value);
  constexpr auto info = T::union_info();
  int idx = -1;
  bool ok = false;
  if (v.is_map()) return read_internal_entries(v.as_map(), out, st, direct);
  if (v.is_list()) {
    const auto& items = v.as_list();
    if (items.empty()) return st.fail(errors::missing_field(info.tag));
    if (direct && items[0].kind() != Value::Kind::kStr) return st.fail(errors::dict_keys_must_be_str());
    if ((idx = variant_index(items[0], info.variants, st)) < 0) return false;
    Value rest = Value::list(Value::List(items.begin() + 1, items.end()));
    visit_alternative<V>(idx, [&](auto i) {
      std::variant_alternative_t<i.value, V> alt{};
      if ((ok = read_value(rest, alt, st))) out.value.template emplace<i.value>(std::move(alt));
    });
    return ok;
  }
  return st.fail(errors::invalid_type(found::of(v), expecting<T>()));
}

template <class T>
bool read_untagged(const Value& v, T& out, ReadState& st) {
  using V = decltype(out.value);
  bool ok = false;
  ++st.quiet;
  for (size_t i = 0; i < std::variant_size_v<V> && !ok; ++i) {
    visit_alternative<V>(i, [&](auto k) {
      std::variant_alternative_t<k.value, V> alt{};
      if ((ok = read_value(v, alt, st))) out.value.template emplace<k.value>(std::move(alt));
    });
  }
  --st.quiet;
  return ok || st.fail(errors::no_variant_matched(T::union_info().name));
}

// The variant an externally tagged value names (a bare name, or a one-entry map
// whose key names it and whose value is the data), or -1 with the error set.
template <size_t N>
int external_variant(const Value& v, const std::array<std::string_view, N>& variants, const Value*& data,
                     ReadState& st) {
  const Value* name = &v;
  data = nullptr;
  if (v.is_map()) {
    if (v.as_map().size() != 1) {
      st.fail(errors::invalid_value(found::kMap, "map with a single key"));
      return -1;
    }
    name = &v.as_map()[0].first;
    data = &v.as_map()[0].second;
  } else if (v.kind() != Value::Kind::kStr && v.kind() != Value::Kind::kBytes) {
    st.fail(errors::invalid_type(found::of(v), "string or map"));
    return -1;
  }
  return variant_index(*name, variants, st);
}

template <class T>
bool read_enum(const Value& v, T& out, ReadState& st) {
  const Value* data = nullptr;
  int idx = external_variant(v, T::kValues, data, st);
  if (idx < 0) return false;
  if (data && !data->is_null()) return st.fail(errors::invalid_type(found::of(*data), "unit variant"));
  out = T::at(static_cast<size_t>(idx));
  return true;
}

template <class T>
bool read_external(const Value& v, T& out, ReadState& st) {
  using V = decltype(out.value);
  constexpr auto info = T::union_info();
  const Value* data = nullptr;
  int idx = external_variant(v, info.variants, data, st);
  if (idx < 0) return false;
  bool ok = false;
  visit_alternative<V>(idx, [&](auto i) {
    using Alt = std::variant_alternative_t<i.value, V>;
    Alt alt{};
    if constexpr (std::is_same_v<Alt, Unit>) {
      ok = !data || data->is_null() || st.fail(errors::invalid_type(found::of(*data), "unit variant"));
    } else {
      ok = data ? read_value(*data, alt, st)
                : st.fail(errors::invalid_type("unit variant", "newtype variant"));
    }
    if (ok) out.value.template emplace<i.value>(std::move(alt));
  });
  return ok;
}

}  // namespace detail

template <class T>
bool read_value(const Value& v, T& out, ReadState& st) {
  if constexpr (RecordType<T>) {
    return detail::read_record(v, out, st);
  } else if constexpr (EnumType<T>) {
    return detail::read_enum(v, out, st);
  } else if constexpr (UnionType<T>) {
    constexpr auto kind = T::union_info().kind;
    if constexpr (kind == UnionKind::kUntagged) return detail::read_untagged(v, out, st);
    if constexpr (kind == UnionKind::kInternal) return detail::read_internal(v, out, st);
    if constexpr (kind == UnionKind::kExternal) return detail::read_external(v, out, st);
  } else {
    return Codec<T>::read(v, out, st);
  }
}

// The compact JSON form of the walk: keys are written as they are declared
// (plain names need no escapes).
struct JsonSink {
  using Result = bool;
  using Map = bool;  // no entry written yet
  static constexpr bool kPresentOnly = false;
  JsonWriter& w;

  Map open_map() {
    w.raw('{');
    return true;
  }
  template <class Fn>
  bool entry(Map& first, const Name& key, Fn&& value) {
    if (!first) w.raw(',');
    first = false;
    w.raw('"');
    w.raw(key.text);
    w.raw("\":");
    return value();
  }
  bool close_map(Map&, bool) {
    w.raw('}');
    return true;
  }
  bool name(const Name& n) {
    w.string(n.text);
    return true;
  }
  template <class F>
  bool field(const typename F::Type& member) {
    if constexpr (requires { F::Codec::write(member, w); }) {
      F::Codec::write(member, w);
    } else {
      write_json(member, w);
    }
    return true;
  }
  template <class T>
  bool leaf(const T& x) {
    Codec<T>::write(x, w);
    return true;
  }
};

template <class T>
void write_json(const T& x, JsonWriter& w) {
  JsonSink sink{w};
  walk(x, sink);
}

template <class T>
std::string to_json(const T& x) {
  JsonWriter w;
  write_json(x, w);
  return w.take();
}

// ---- Leaf types ----

template <>
struct Codec<std::string> {
  static constexpr std::string_view kExpecting = "a string";
  static bool read(const Value& v, std::string& out, ReadState& st) {
    if (v.kind() == Value::Kind::kStr) {
      out = v.as_str();
      return true;
    }
    if (v.kind() == Value::Kind::kBytes) {
      if (!is_valid_utf8(v.as_str())) return st.fail(errors::invalid_value(found::kBytes, kExpecting));
      out = v.as_str();
      return true;
    }
    return st.fail(errors::invalid_type(found::of(v), kExpecting));
  }
  static void write(const std::string& s, JsonWriter& w) { w.string(s); }
};

template <>
struct Codec<bool> {
  static constexpr std::string_view kExpecting = "a boolean";
  static bool read(const Value& v, bool& out, ReadState& st) {
    if (v.kind() != Value::Kind::kBool) return st.fail(errors::invalid_type(found::of(v), kExpecting));
    out = v.as_bool();
    return true;
  }
  static void write(bool b, JsonWriter& w) { w.boolean(b); }
};

template <class I>
constexpr std::string_view int_name() {
  if constexpr (std::is_same_v<I, uint8_t>) return "u8";
  if constexpr (std::is_same_v<I, uint16_t>) return "u16";
  if constexpr (std::is_same_v<I, uint32_t>) return "u32";
  if constexpr (std::is_same_v<I, uint64_t>) return "u64";
  if constexpr (std::is_same_v<I, int32_t>) return "i32";
  if constexpr (std::is_same_v<I, int64_t>) return "i64";
}

template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
struct Codec<I> {
  static constexpr std::string_view kExpecting = int_name<I>();
  static bool read(const Value& v, I& out, ReadState& st) {
    if (v.kind() == Value::Kind::kU64) {
      if (v.as_u64() > static_cast<uint64_t>(std::numeric_limits<I>::max())) {
        return st.fail(errors::invalid_value(found::unsigned_int(v.as_u64()), kExpecting));
      }
      out = static_cast<I>(v.as_u64());
      return true;
    }
    if (v.kind() == Value::Kind::kI64) {
      if constexpr (std::is_signed_v<I>) {
        if (v.as_i64() >= std::numeric_limits<I>::min()) {
          out = static_cast<I>(v.as_i64());
          return true;
        }
      }
      return st.fail(errors::invalid_value(found::signed_int(v.as_i64()), kExpecting));
    }
    return st.fail(errors::invalid_type(found::of(v), kExpecting));
  }
  static void write(I i, JsonWriter& w) {
    if constexpr (std::is_signed_v<I>) {
      w.i64(i);
    } else {
      w.u64(i);
    }
  }
};

template <>
struct Codec<double> {
  static constexpr std::string_view kExpecting = "f64";
  static bool read(const Value& v, double& out, ReadState& st) {
    switch (v.kind()) {
      case Value::Kind::kU64: out = static_cast<double>(v.as_u64()); return true;
      case Value::Kind::kI64: out = static_cast<double>(v.as_i64()); return true;
      case Value::Kind::kF64: out = v.as_f64(); return true;
      default: return st.fail(errors::invalid_type(found::of(v), kExpecting));
    }
  }
  static void write(double f, JsonWriter& w) { w.f64(f); }
};

template <class T>
struct Codec<std::optional<T>> {
  static bool read(const Value& v, std::optional<T>& out, ReadState& st) {
    if (v.is_null()) {
      out.reset();
      return true;
    }
    return read_value(v, out.emplace(), st);
  }
  static void write(const std::optional<T>& x, JsonWriter& w) {
    if (x) {
      write_json(*x, w);
    } else {
      w.null();
    }
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static constexpr std::string_view kExpecting = "a sequence";
  static bool read(const Value& v, std::vector<T>& out, ReadState& st) {
    if (!v.is_list()) return st.fail(errors::invalid_type(found::of(v), kExpecting));
    out.clear();
    out.reserve(v.as_list().size());
    for (const Value& item : v.as_list()) {
      if (!read_value(item, out.emplace_back(), st)) return false;
    }
    return true;
  }
  static void write(const std::vector<T>& xs, JsonWriter& w) {
    w.raw('[');
    for (size_t i = 0; i < xs.size(); ++i) {
      if (i) w.raw(',');
      write_json(xs[i], w);
    }
    w.raw(']');
  }
};

template <class T>
struct Codec<IndexMap<T>> {
  static constexpr std::string_view kExpecting = "a map";
  static bool read(const Value& v, IndexMap<T>& out, ReadState& st) {
    if (!v.is_map()) return st.fail(errors::invalid_type(found::of(v), kExpecting));
    for (const auto& [key, item] : v.as_map()) {
      std::string k;
      T x{};
      if (!Codec<std::string>::read(key, k, st) || !read_value(item, x, st)) return false;
      out.insert(std::move(k), std::move(x));
    }
    return true;
  }
  static void write(const IndexMap<T>& m, JsonWriter& w) {
    w.raw('{');
    bool first = true;
    for (const auto& [k, x] : m.entries) {
      if (!first) w.raw(',');
      first = false;
      w.string(k);
      w.raw(':');
      write_json(x, w);
    }
    w.raw('}');
  }
};

// A fixed pair, given as a list of exactly two values.
template <class A, class B>
struct Codec<std::pair<A, B>> {
  static constexpr std::string_view kExpecting = "an array of length 2";
  static bool read(const Value& v, std::pair<A, B>& out, ReadState& st) {
    if (!v.is_list()) return st.fail(errors::invalid_type(found::of(v), kExpecting));
    const auto& items = v.as_list();
    if (items.empty()) return st.fail(errors::invalid_length(0, kExpecting));
    if (!read_value(items[0], out.first, st)) return false;
    if (items.size() < 2) return st.fail(errors::invalid_length(1, kExpecting));
    if (!read_value(items[1], out.second, st)) return false;
    return items.size() == 2 || st.fail(errors::extra_elements(items.size(), 2));
  }
  static void write(const std::pair<A, B>& p, JsonWriter& w) {
    w.raw('[');
    write_json(p.first, w);
    w.raw(',');
    write_json(p.second, w);
    w.raw(']');
  }
};

// A dynamic JSON value: any tree without byte strings whose map keys are texts.
template <>
struct Codec<Value> {
  static constexpr std::string_view kExpecting = "any valid JSON value";
  static bool read(const Value& v, Value& out, ReadState& st);
  static void write(const Value& v, JsonWriter& w) { write_json(v, w); }
};

template <>
struct Codec<Unit> {
  static constexpr std::string_view kExpecting = "unit";
  static bool read(const Value& v, Unit&, ReadState& st) {
    return v.is_null() || st.fail(errors::invalid_type(found::of(v), kExpecting));
  }
  static void write(const Unit&, JsonWriter& w) { w.null(); }
};

}  // namespace kestrune::serde

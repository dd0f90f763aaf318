// Reading records by the tree's rules and writing them as compact JSON, generated
// from the declarations of record.h. Leaf types (texts, numbers, lists, maps,
// dynamic values) have a Codec<T> specialisation with the same two operations.
//
// The tree's rules accept only exact kinds (no truthiness, no integer conversion
// of booleans), byte strings as text when they are UTF-8, records as lists of
// their fields, and keys and tags given by position. One reader applies them to
// any node: the buffered tree, parsed JSON, or a Python object read in place.
#pragma once

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "content_id.h"
#include "native_stack/native_stack.h"
#include "serde/errors.h"
#include "serde/json.h"
#include "serde/record.h"
#include "serde/value.h"
#include "serde/walk.h"

namespace kestrune::serde {

// The error of a failed read. While `quiet` is raised (a variant being tried) the
// texts are not kept, since only the union's own summary can surface. A hard
// failure is one no variant can mend (the input could not be taken at all: a
// value of no supported kind, a caller's exception, nesting too deep): its text
// is kept even while quiet and no further alternative is tried. `aborted`: the
// host has an exception pending that must reach the caller as it is (an
// interrupt, exhausted memory); no text replaces it.
struct ReadState {
  std::string error;
  int quiet = 0;
  int depth = 0;  // containers entered by readers that walk input recursively
  bool aborted = false;
  bool hard = false;
  // Reading the fields of a variant of a union tagged by a key, with no untagged
  // union entered since: there a unit may also be given as an empty map, which
  // the image detail honours (a content part is read so; a template is not).
  bool in_tagged_variant = false;
  uint32_t work = 0;  // nodes visited, for the host's periodic interrupt check
  // The thread's stack floor, read once per reading rather than once per node.
  uintptr_t stack_floor = native_stack::floor();

  bool fail(std::string message) {
    if (quiet == 0 && !stopped()) error = std::move(message);
    return false;
  }
  bool fail_hard(std::string message) {
    if (!stopped()) error = std::move(message);
    hard = true;
    return false;
  }
  bool stopped() const { return aborted || hard; }
  // As native_stack::low(): a small thread may run out before the depth bound.
  bool stack_low() const { return native_stack::low_above(stack_floor); }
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

// Sets `in_tagged_variant` for the life of a scope.
class TaggedVariantScope {
 public:
  TaggedVariantScope(ReadState& st, bool inside) : st_(st), saved_(st.in_tagged_variant) {
    st_.in_tagged_variant = inside;
  }
  ~TaggedVariantScope() { st_.in_tagged_variant = saved_; }
  TaggedVariantScope(const TaggedVariantScope&) = delete;
  TaggedVariantScope& operator=(const TaggedVariantScope&) = delete;

 private:
  ReadState& st_;
  bool saved_;
};

// The readers are generic over the node they read. A node is one value of the
// input as the tree sees it (the kinds of Value::Kind), with:
//   kind(), is_null(), is_list(), is_map(), as_bool(), as_u64(), as_i64(),
//   as_f64(), width(), text() (a text's or byte string's bytes);
//   each_item(st, fn(const N&) -> bool), each_entry(st, fn(const N& key, const N& value) -> bool)
//     visiting a list's items or a map's entries in order;
//   items(std::vector<N>&, total, max, st): a list's first `max` items, and how many it has;
//   entries(Entries<N>&, st): a map's entries at once;
//   size_hint(): how many items a list surely has and may size storage for (0
//     when unknown, or when the length is only the caller's word);
//   skip(st): an entry's value that no field reads (a node read lazily still
//     checks that the value could have been taken); such a node declares
//     `kSkipWalks`, and its skips wait until the record has read well, so that
//     a variant that does not fit fails before walking values no field reads
//     (skipping a scalar such a node holds always succeeds).
// TreeNode reads the buffered tree (and parsed JSON); the Python binding reads
// Python objects in place by the same rules.
class TreeNode {
 public:
  using Kind = Value::Kind;
  explicit TreeNode(const Value& v) : v_(&v) {}

  Kind kind() const { return v_->kind(); }
  bool is_null() const { return v_->is_null(); }
  bool is_list() const { return v_->is_list(); }
  bool is_map() const { return v_->is_map(); }
  bool as_bool() const { return v_->as_bool(); }
  uint64_t as_u64() const { return v_->as_u64(); }
  int64_t as_i64() const { return v_->as_i64(); }
  double as_f64() const { return v_->as_f64(); }
  uint8_t width() const { return v_->width(); }
  std::string_view text() const { return v_->as_str(); }

  template <class Fn>
  bool each_item(ReadState&, Fn&& fn) const {
    for (const Value& x : v_->as_list()) {
      if (!fn(TreeNode(x))) return false;
    }
    return true;
  }
  template <class Fn>
  bool each_entry(ReadState&, Fn&& fn) const {
    for (const auto& [k, x] : v_->as_map()) {
      if (!fn(TreeNode(k), TreeNode(x))) return false;
    }
    return true;
  }
  bool items(std::vector<TreeNode>& out, size_t& total, size_t max, ReadState&) const {
    const auto& list = v_->as_list();
    total = list.size();
    for (size_t i = 0; i < total && i < max; ++i) out.emplace_back(list[i]);
    return true;
  }
  template <class C>
  bool entries(C& out, ReadState&) const {
    out.reserve(v_->as_map().size());
    for (const auto& [k, x] : v_->as_map()) out.emplace_back(TreeNode(k), TreeNode(x));
    return true;
  }
  size_t size_hint() const { return v_->as_list().size(); }
  bool skip(ReadState&) const { return true; }

 private:
  const Value* v_;
};

// What a node is, as the texts of errors name it.
template <class N>
std::string found_of(const N& v) {
  switch (v.kind()) {
    case Value::Kind::kNull: return std::string(found::kUnit);
    case Value::Kind::kBool: return found::boolean(v.as_bool());
    case Value::Kind::kU64: return found::unsigned_int(v.as_u64());
    case Value::Kind::kI64: return found::signed_int(v.as_i64());
    case Value::Kind::kF64: return found::floating(v.as_f64());
    case Value::Kind::kStr: return found::string(v.text());
    case Value::Kind::kBytes: return std::string(found::kBytes);
    case Value::Kind::kList: return std::string(found::kSequence);
    case Value::Kind::kMap: return std::string(found::kMap);
  }
  return {};
}

// A node of the wrong kind. While a variant is tried quietly, no text is made.
template <class N>
bool fail_type(ReadState& st, const N& v, std::string_view expecting) {
  if (st.quiet > 0 || st.stopped()) return false;
  return st.fail(errors::invalid_type(found_of(v), expecting));
}

template <class T>
struct Codec;

template <class T, class N>
bool read_node(const N& v, T& out, ReadState& st);
// Reads the buffered tree (or parsed JSON).
template <class T>
bool read_value(const Value& v, T& out, ReadState& st) {
  return read_node(TreeNode(v), out, st);
}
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

// Whether reading T from Python takes the tree's rules (and so the node reader).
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

// An identifier (field or variant) given by position: only 8- and 64-bit
// integers qualify, as the tree keeps the narrowest width of each integer.
template <class N>
bool positional_identifier(const N& key) {
  return key.kind() == Value::Kind::kU64 && (key.width() == 8 || key.width() == 64);
}

// A field codec may override only some operations; the others stay the type's own.
template <class F, class N>
bool read_field(const N& v, typename F::Type& member, ReadState& st) {
  if constexpr (requires { F::Codec::read(v, member, st); }) {
    return F::Codec::read(v, member, st);
  } else {
    return read_node(v, member, st);
  }
}

// Field position of a key: >= 0 a field, -1 no field (skipped), -2 an error.
template <class T, class N>
int key_index(const N& key, ReadState& st, bool text_only) {
  switch (key.kind()) {
    case Value::Kind::kStr:
    case Value::Kind::kBytes:
      return field_index<T>(key.text());
    default:
      if (text_only) return -1;
      if (positional_identifier(key)) {
        return key.as_u64() < field_count<T>() ? static_cast<int>(key.as_u64()) : -1;
      }
      st.fail(errors::invalid_type(found_of(key), "field identifier"));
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

template <class N>
using Entries = std::vector<std::pair<N, N>>;

// Storage for a map's entries taken at once, lent from a per-thread pool in
// nesting order: a reading reuses it instead of allocating for every map.
template <class N>
class EntryBuffer {
 public:
  EntryBuffer() : pool_(pool()) {
    if (pool_->used == pool_->lists.size()) pool_->lists.push_back(std::make_unique<Entries<N>>());
    list_ = pool_->lists[pool_->used++].get();
  }
  ~EntryBuffer() {
    // The references go at once; a rare huge map's storage is not kept.
    if (list_->capacity() > 256) {
      Entries<N>().swap(*list_);
    } else {
      list_->clear();
    }
    --pool_->used;
  }
  EntryBuffer(const EntryBuffer&) = delete;
  EntryBuffer& operator=(const EntryBuffer&) = delete;
  Entries<N>& operator*() const { return *list_; }

 private:
  struct Pool {
    std::vector<std::unique_ptr<Entries<N>>> lists;
    size_t used = 0;
  };
  // The thread's pool. A plain pointer is read without the first-use guard that
  // a thread-local object costs on every access.
  static Pool* pool() {
    thread_local Pool* current = nullptr;
    if (!current) {
      thread_local Pool owned;
      current = &owned;
    }
    return current;
  }
  Pool* pool_;
  Entries<N>* list_;
};

template <class T, class N>
bool read_internal_entries(const Entries<N>& entries, T& out, ReadState& st, bool direct);
template <class T, class N>
bool read_flattened_union(const Entries<N>& rest, T& out, ReadState& st);

// Calls fn(key, value) for each of a vector's entries. A named type, not a
// lambda, so that a reading over leftovers can be compiled once and declared
// extern elsewhere.
template <class N>
struct EachOf {
  const Entries<N>& entries;
  template <class Fn>
  bool operator()(Fn&& fn) const {
    for (const auto& [k, x] : entries) {
      if (!fn(k, x)) return false;
    }
    return true;
  }
};

template <class N>
EachOf<N> each_of(const Entries<N>& entries) {
  return EachOf<N>{entries};
}

// The entries of a map other than its union tag, as `rest(fn)`, whichever way
// they come: taken first, or met in one pass over a plain dict. One named type
// for both, so that each variant's reading is compiled once.
template <class N>
class TaggedRest {
 public:
  using Visit = bool (*)(void* fn, const N& key, const N& value);
  using Walk = bool (*)(void* source, void* fn, Visit visit);
  TaggedRest(void* source, Walk walk) : source_(source), walk_(walk) {}
  template <class Fn>
  bool operator()(Fn&& fn) const {
    using F = std::remove_reference_t<Fn>;
    Visit visit = [](void* f, const N& key, const N& value) -> bool { return (*static_cast<F*>(f))(key, value); };
    return walk_(source_, const_cast<void*>(static_cast<const void*>(&fn)), visit);
  }

 private:
  void* source_;
  Walk walk_;
};

// A union read by N in one pass when N offers it (see PyNode::read_tagged).
template <class N>
constexpr bool reads_tagged_in_one_pass() {
  return requires { N::kReadsTaggedInOnePass; };
}

// Reads a record from map entries (a map's own, or the leftovers handed to a
// flattened member), given as `each(fn)`. `text_only`: keys by position do not
// name fields.
template <class N>
constexpr bool skip_walks() {
  if constexpr (requires { N::kSkipWalks; }) {
    return N::kSkipWalks;
  } else {
    return false;
  }
}

template <class T, class N, class Each>
bool read_record_entries(Each&& each, T& out, ReadState& st, bool text_only) {
  constexpr size_t n = field_count<T>();
  bool seen[n + 1] = {};
  // Entries left for the flattened members.
  [[maybe_unused]] std::conditional_t<has_flatten<T>(), EntryBuffer<N>, Unit> rest;
  std::vector<N> unread;
  bool ok = each([&](const N& key, const N& value) {
    int idx = key_index<T>(key, st, text_only || has_flatten<T>());
    if (idx == -2) return false;
    bool flat = false;
    if (idx >= 0) visit_field<T>(idx, [&](const auto& f) { flat = flattened_field<T, std::decay_t<decltype(f)>>(); });
    if (idx < 0 || flat) {
      if constexpr (has_flatten<T>()) {
        (*rest).emplace_back(key, value);
        return true;
      } else if constexpr (skip_walks<N>()) {
        // Only a container has anything left to walk: a scalar was taken whole
        // with its entry (a named user's "name"), and keeping it costs an allocation.
        if (value.is_list() || value.is_map()) unread.push_back(value);
        return true;
      } else {
        return value.skip(st);
      }
    }
    if (seen[idx]) return st.fail(errors::duplicate_field(RecordPlan<T>::names[idx].text));
    seen[idx] = true;
    bool read = true;
    visit_field<T>(idx, [&](const auto& f) {
      using F = std::decay_t<decltype(f)>;
      if constexpr (!flattened_field<T, F>()) read = read_field<F>(value, out.*(F::member), st);
    });
    return read;
  });
  if (!ok) return false;
  if constexpr (has_flatten<T>()) {
    // The record's own missing fields are named before a flattened member fails.
    if (!missing_fields<T>(seen, st)) return false;
    for_each_field<T>([&](const auto& f, auto) {
      using F = std::decay_t<decltype(f)>;
      using Type = typename F::Type;
      if constexpr (flattened_field<T, F>()) {
        if (!ok) return;
        if constexpr (RecordType<Type>) {
          ok = read_record_entries<Type, N>(each_of(*rest), out.*(f.member), st, true);
        } else if constexpr (UnionType<Type>) {
          ok = read_flattened_union(*rest, out.*(f.member), st);
        }
      }
    });
    if (!ok) return false;
  } else {
    if (!missing_fields<T>(seen, st)) return false;
  }
  for (const N& value : unread) {
    if (!value.skip(st)) return false;
  }
  return check_record(out, st);
}

template <class T, class N>
bool read_record_list(const N* items, size_t count, T& out, ReadState& st) {
  constexpr size_t n = field_count<T>();
  bool ok = true;
  for_each_field<T>([&](const auto& f, auto i) {
    using F = std::decay_t<decltype(f)>;
    if (!ok) return;
    if (i.value >= count) {
      if (f.flags & kDefault) return;  // a trailing field with a default may be left off
      // The position of the first missing field that has no default.
      ok = st.fail(errors::invalid_length(
          i.value, expecting<T>() + " with " + std::to_string(n) + (n == 1 ? " element" : " elements")));
      return;
    }
    ok = read_field<F>(items[i.value], out.*(F::member), st);
  });
  if (ok && count > n) return st.fail(errors::extra_elements(count, n));
  return ok && check_record(out, st);
}

// A record may declare `kMapOnly` when the list of its fields is not one of its forms.
template <class T>
constexpr bool has_list_form() {
  if constexpr (requires { T::kMapOnly; }) {
    return !T::kMapOnly && !has_flatten<T>();
  } else {
    return !has_flatten<T>();
  }
}

template <class T, class N>
bool read_record(const N& v, T& out, ReadState& st) {
  if (v.is_map()) {
    return read_record_entries<T, N>([&](auto&& fn) { return v.each_entry(st, fn); }, out, st, false);
  }
  if constexpr (has_list_form<T>()) {
    if (v.is_list()) {
      std::vector<N> items;
      size_t total = 0;
      return v.items(items, total, field_count<T>() + 1, st) && read_record_list(items.data(), total, out, st);
    }
  }
  return fail_type(st, v, expecting<T>());
}

// Variant position named by a tag value, or -1 with the error set.
template <class N, size_t K>
int variant_index(const N& tag, const std::array<std::string_view, K>& variants, ReadState& st) {
  if (tag.kind() == Value::Kind::kStr || tag.kind() == Value::Kind::kBytes) {
    for (size_t i = 0; i < K; ++i) {
      if (same_text(variants[i], tag.text())) return static_cast<int>(i);
    }
    st.fail(errors::unknown_variant(
        tag.kind() == Value::Kind::kBytes ? lossy_utf8(tag.text()) : std::string(tag.text()), variants));
    return -1;
  }
  if (positional_identifier(tag)) {
    if (tag.as_u64() < K) return static_cast<int>(tag.as_u64());
    st.fail(errors::invalid_value(found::unsigned_int(tag.as_u64()),
                                  "variant index 0 <= i < " + std::to_string(K)));
    return -1;
  }
  st.fail(errors::invalid_type(found_of(tag), "variant identifier"));
  return -1;
}

// A variant of a union tagged by a key: a record, or a unit variant.
template <class Alt>
constexpr void check_tagged_variant() {
  static_assert(RecordType<Alt> || std::is_same_v<Alt, Unit>,
                "a variant of a union tagged by a key is a record or a unit variant");
}

template <class Alt, class N, class Each>
bool read_variant_entries(Each&& each, Alt& out, ReadState& st) {
  check_tagged_variant<Alt>();
  if constexpr (RecordType<Alt>) {
    return read_record_entries<Alt, N>(each, out, st, false);
  } else {
    return each([&](const N&, const N& value) { return value.skip(st); });
  }
}

// Reads the variant at `idx` of a tagged union from the entries but the tag,
// into the union in place: a failed reading leaves it to be discarded.
template <class T, class N>
bool read_tagged_variant(int idx, const TaggedRest<N>& rest, T& out, ReadState& st) {
  using V = decltype(out.value);
  bool ok = false;
  TaggedVariantScope scope(st, true);
  visit_alternative<V>(idx, [&](auto i) {
    auto& alt = out.value.template emplace<i.value>();
    ok = read_variant_entries<std::decay_t<decltype(alt)>, N>(rest, alt, st);
  });
  return ok;
}

// Reads a tagged union from map entries (a map's own, or the leftovers handed to
// a flattened member). `direct`: the union is read straight from a Python
// argument, where the tag value is an identifier that only a str can give.
template <class T, class N>
bool read_internal_entries(const Entries<N>& entries, T& out, ReadState& st, bool direct) {
  using P = UnionPlan<T>;
  constexpr auto info = P::kInfo;
  const N* tag = nullptr;
  size_t tag_at = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const N& key = entries[i].first;
    if ((key.kind() == Value::Kind::kStr || key.kind() == Value::Kind::kBytes) && same_text(key.text(), info.tag)) {
      if (tag) return st.fail(errors::duplicate_field(info.tag));
      tag = &entries[i].second;
      tag_at = i;
    }
  }
  if (!tag) return st.fail(errors::missing_field(info.tag));
  if (direct && tag->kind() != Value::Kind::kStr) return st.fail(errors::dict_keys_must_be_str());
  int idx = variant_index(*tag, info.variants, st);
  if (idx < 0) return false;
  // The variant reads every entry but the tag.
  struct Source {
    const Entries<N>& entries;
    size_t tag_at;
  } source{entries, tag_at};
  TaggedRest<N> rest(&source, [](void* s, void* fn, typename TaggedRest<N>::Visit visit) {
    const auto& [list, at] = *static_cast<Source*>(s);
    for (size_t i = 0; i < list.size(); ++i) {
      if (i != at && !visit(fn, list[i].first, list[i].second)) return false;
    }
    return true;
  });
  return read_tagged_variant<T, N>(idx, rest, out, st);
}

// A union read from the entries its holder left over. An untagged one tries each
// variant on the same entries, so nothing is copied.
template <class T, class N>
bool read_flattened_union(const Entries<N>& rest, T& out, ReadState& st) {
  using V = decltype(out.value);
  constexpr auto info = T::union_info();
  if constexpr (info.kind == UnionKind::kInternal) {
    return read_internal_entries(rest, out, st, false);
  } else if constexpr (info.kind == UnionKind::kUntagged) {
    bool ok = false;
    TaggedVariantScope scope(st, false);
    ++st.quiet;
    for (size_t i = 0; i < std::variant_size_v<V> && !ok && !st.stopped(); ++i) {
      visit_alternative<V>(i, [&](auto k) {
        using Alt = std::variant_alternative_t<k.value, V>;
        Alt alt{};
        if constexpr (RecordType<Alt>) {
          ok = read_record_entries<Alt, N>(each_of(rest), alt, st, true);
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

// Items a tagged union's list form can use: the tag, then the longest variant's
// fields and one more to tell that there are too many.
template <class V>
constexpr size_t list_form_items() {
  return []<size_t... I>(std::index_sequence<I...>) {
    size_t most = 0;
    ((most = std::max(most, [] {
        using Alt = std::variant_alternative_t<I, V>;
        if constexpr (RecordType<Alt>) {
          return field_count<Alt>() + 2;
        } else {
          return size_t{2};
        }
      }())),
     ...);
    return most;
  }(std::make_index_sequence<std::variant_size_v<V>>{});
}

template <class T, class N>
bool read_internal(const N& v, T& out, ReadState& st, bool direct = false) {
  using V = decltype(out.value);
  constexpr auto info = T::union_info();
  if (v.is_map()) {
    if constexpr (reads_tagged_in_one_pass<N>()) {
      auto read = [](void* ctx, int idx, const TaggedRest<N>& rest, ReadState& state) {
        return read_tagged_variant<T, N>(idx, rest, *static_cast<T*>(ctx), state);
      };
      int done = v.read_tagged(info.tag, info.variants, st, read, &out);
      if (done >= 0) return done > 0;
    }
    EntryBuffer<N> entries;
    return v.entries(*entries, st) && read_internal_entries(*entries, out, st, direct);
  }
  if (v.is_list()) {
    std::vector<N> items;
    size_t total = 0;
    if (!v.items(items, total, list_form_items<V>(), st)) return false;
    if (total == 0) return st.fail(errors::missing_field(info.tag));
    if (direct && items[0].kind() != Value::Kind::kStr) return st.fail(errors::dict_keys_must_be_str());
    int idx = variant_index(items[0], info.variants, st);
    if (idx < 0) return false;
    bool ok = false;
    TaggedVariantScope scope(st, true);
    // The variant reads the items after the tag as its list form.
    visit_alternative<V>(idx, [&](auto i) {
      using Alt = std::variant_alternative_t<i.value, V>;
      check_tagged_variant<Alt>();
      Alt alt{};
      if constexpr (RecordType<Alt> && has_list_form<Alt>()) {
        ok = read_record_list(items.data() + 1, total - 1, alt, st);
      } else {
        ok = st.fail(errors::invalid_type(found::kSequence, expecting<Alt>()));
      }
      if (ok) out.value.template emplace<i.value>(std::move(alt));
    });
    return ok;
  }
  return fail_type(st, v, expecting<T>());
}

template <class T, class N>
bool read_untagged(const N& v, T& out, ReadState& st) {
  using V = decltype(out.value);
  bool ok = false;
  TaggedVariantScope scope(st, false);
  ++st.quiet;
  for (size_t i = 0; i < std::variant_size_v<V> && !ok && !st.stopped(); ++i) {
    // In place: a variant that fails is replaced by the next, or the whole is discarded.
    visit_alternative<V>(i, [&](auto k) { ok = read_node(v, out.value.template emplace<k.value>(), st); });
  }
  --st.quiet;
  return ok || st.fail(errors::no_variant_matched(T::union_info().name));
}

// The variant an externally tagged value names (a bare name, or a one-entry map
// whose key names it and whose value is the data, left in `entries`), or -1 with
// the error set. A bare name must be a text unless `bytes_name`; a map's key may
// be bytes either way, as any identifier may.
template <class N, size_t K>
int external_variant(const N& v, const std::array<std::string_view, K>& variants, Entries<N>& entries,
                     ReadState& st, bool bytes_name = false) {
  if (v.is_map()) {
    if (!v.entries(entries, st)) return -1;
    if (entries.size() != 1) {
      st.fail(errors::invalid_value(found::kMap, "map with a single key"));
      return -1;
    }
    return variant_index(entries[0].first, variants, st);
  }
  if (v.kind() != Value::Kind::kStr && !(bytes_name && v.kind() == Value::Kind::kBytes)) {
    fail_type(st, v, "string or map");
    return -1;
  }
  return variant_index(v, variants, st);
}

template <class T, class N>
bool read_enum(const N& v, T& out, ReadState& st) {
  Entries<N> entries;
  int idx = external_variant(v, T::kValues, entries, st, T::kBytesName);
  if (idx < 0) return false;
  if (!entries.empty() && !entries[0].second.is_null()) {
    return st.fail(errors::invalid_type(found_of(entries[0].second), "unit variant"));
  }
  out = T::at(static_cast<size_t>(idx));
  return true;
}

template <class T, class N>
bool read_external(const N& v, T& out, ReadState& st) {
  using V = decltype(out.value);
  constexpr auto info = T::union_info();
  Entries<N> entries;
  int idx = external_variant(v, info.variants, entries, st);
  if (idx < 0) return false;
  const N* data = entries.empty() ? nullptr : &entries[0].second;
  bool ok = false;
  visit_alternative<V>(idx, [&](auto i) {
    using Alt = std::variant_alternative_t<i.value, V>;
    Alt alt{};
    if constexpr (std::is_same_v<Alt, Unit>) {
      ok = !data || data->is_null() || st.fail(errors::invalid_type(found_of(*data), "unit variant"));
    } else {
      ok = data ? read_node(*data, alt, st) : st.fail(errors::invalid_type("unit variant", "newtype variant"));
    }
    if (ok) out.value.template emplace<i.value>(std::move(alt));
  });
  return ok;
}

}  // namespace detail

template <class T, class N>
bool read_node(const N& v, T& out, ReadState& st) {
  // Trees are bounded in depth, but a small thread may not hold that many
  // levels of a reader.
  if (st.stack_low()) return st.fail_hard(errors::recursion_limit());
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
  static constexpr Absent kAbsent = Absent::kAsDeclared;
  JsonWriter& w;

  Map open_map() {
    w.raw('{');
    return true;
  }
  template <class Fn>
  bool entry(Map& first, const Name& key, Fn&& value) {
    w.key(key.text, first);
    first = false;
    return value();
  }
  bool close_map(Map&, bool) {
    w.raw('}');
    return true;
  }
  bool name(const Name& n) {
    w.plain_string(n.text);  // declared names and tags hold nothing to escape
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

// Written in the thread's kept writer and copied out once: a fresh writer would
// regrow its buffer several times for a text of a few kilobytes.
template <class T>
std::string to_json(const T& x) {
  KeptJsonWriter w;
  write_json(x, *w);
  return std::string((*w).text());
}

// The content ID of a value's compact JSON.
template <class T>
std::string json_content_id(const T& x) {
  KeptJsonWriter w;
  write_json(x, *w);
  return content_id((*w).text());
}

// ---- Leaf types ----

template <>
struct Codec<std::string> {
  static constexpr std::string_view kExpecting = "a string";
  template <class N>
  static bool read(const N& v, std::string& out, ReadState& st) {
    // Made then moved in: cheaper than assign's general replace.
    if (v.kind() == Value::Kind::kStr) {
      out = std::string(v.text());
      return true;
    }
    if (v.kind() == Value::Kind::kBytes) {
      if (!is_valid_utf8(v.text())) return st.fail(errors::invalid_value(found::kBytes, kExpecting));
      out = std::string(v.text());
      return true;
    }
    return fail_type(st, v, kExpecting);
  }
  static void write(const std::string& s, JsonWriter& w) { w.string(s); }
};

template <>
struct Codec<bool> {
  static constexpr std::string_view kExpecting = "a boolean";
  template <class N>
  static bool read(const N& v, bool& out, ReadState& st) {
    if (v.kind() != Value::Kind::kBool) return fail_type(st, v, kExpecting);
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
  template <class N>
  static bool read(const N& v, I& out, ReadState& st) {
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
    return fail_type(st, v, kExpecting);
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
  template <class N>
  static bool read(const N& v, double& out, ReadState& st) {
    switch (v.kind()) {
      case Value::Kind::kU64: out = static_cast<double>(v.as_u64()); return true;
      case Value::Kind::kI64: out = static_cast<double>(v.as_i64()); return true;
      case Value::Kind::kF64: out = v.as_f64(); return true;
      default: return fail_type(st, v, kExpecting);
    }
  }
  static void write(double f, JsonWriter& w) { w.f64(f); }
};

template <class T>
struct Codec<std::optional<T>> {
  template <class N>
  static bool read(const N& v, std::optional<T>& out, ReadState& st) {
    if (v.is_null()) {
      out.reset();
      return true;
    }
    return read_node(v, out.emplace(), st);
  }
  static void write(const std::optional<T>& x, JsonWriter& w) {
    if (x) {
      write_json(*x, w);
    } else {
      w.null();
    }
  }
};

// The most storage a list's reading reserves before its items are read.
inline constexpr size_t kReserveBytes = 64 * 1024;

// Reserves room for `n` items, where `n` is a length the caller gave: a
// long container grows past what is reserved up front, since its length is not
// yet its worth (an early item may fail, and one item the caller holds by a
// pointer may read into a record a hundred times larger). Inline: a one-entry
// object of an input pays for a call.
template <class C>
[[gnu::always_inline]] inline void reserve_capped(C& out, size_t n) {
  out.reserve(std::min(n, kReserveBytes / sizeof(typename C::value_type) + 1));
}

template <class T>
struct Codec<std::vector<T>> {
  static constexpr std::string_view kExpecting = "a sequence";
  template <class N>
  static bool read(const N& v, std::vector<T>& out, ReadState& st) {
    if (!v.is_list()) return fail_type(st, v, kExpecting);
    out.clear();
    reserve_capped(out, v.size_hint());
    return v.each_item(st, [&](const N& item) { return read_node(item, out.emplace_back(), st); });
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
struct Codec<SharedList<T>> {
  static constexpr std::string_view kExpecting = Codec<std::vector<T>>::kExpecting;
  template <class N>
  static bool read(const N& v, SharedList<T>& out, ReadState& st) {
    if (!v.is_list()) return fail_type(st, v, kExpecting);
    out.clear();
    return v.each_item(st, [&](const N& item) {
      T x{};
      if (!read_node(item, x, st)) return false;
      // The compact JSON: equal values share it, and 0.0 and -0.0 differ in it.
      std::string key = to_json(x);
      out.push_back(std::move(x), std::move(key));
      return true;
    });
  }
  static void write(const SharedList<T>& xs, JsonWriter& w) {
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
  template <class N>
  static bool read(const N& v, IndexMap<T>& out, ReadState& st) {
    if (!v.is_map()) return fail_type(st, v, kExpecting);
    return v.each_entry(st, [&](const N& key, const N& item) {
      std::string k;
      T x{};
      if (!Codec<std::string>::read(key, k, st) || !read_node(item, x, st)) return false;
      out.insert(std::move(k), std::move(x));
      return true;
    });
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

// A boxed value reads and writes as the value itself.
template <class T>
struct Codec<Box<T>> {
  template <class N>
  static bool read(const N& v, Box<T>& out, ReadState& st) {
    return read_node(v, *out, st);
  }
  static void write(const Box<T>& x, JsonWriter& w) { write_json(*x, w); }
};

// A fixed pair, given as a list of exactly two values.
template <class A, class B>
struct Codec<std::pair<A, B>> {
  static constexpr std::string_view kExpecting = "an array of length 2";
  template <class N>
  static bool read(const N& v, std::pair<A, B>& out, ReadState& st) {
    if (!v.is_list()) return fail_type(st, v, kExpecting);
    std::vector<N> items;
    size_t total = 0;
    if (!v.items(items, total, 2, st)) return false;
    if (total == 0) return st.fail(errors::invalid_length(0, kExpecting));
    if (!read_node(items[0], out.first, st)) return false;
    if (total < 2) return st.fail(errors::invalid_length(1, kExpecting));
    if (!read_node(items[1], out.second, st)) return false;
    return total == 2 || st.fail(errors::extra_elements(total, 2));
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
  template <class N>
  static bool read(const N& v, Value& out, ReadState& st) {
    switch (v.kind()) {
      case Value::Kind::kNull: out = Value::null(); return true;
      case Value::Kind::kBool: out = Value::boolean(v.as_bool()); return true;
      case Value::Kind::kU64: out = Value::u64(v.as_u64(), v.width()); return true;
      case Value::Kind::kI64: out = Value::i64(v.as_i64(), v.width()); return true;
      case Value::Kind::kF64: out = Value::f64(v.as_f64()); return true;
      case Value::Kind::kStr: out = Value::str(std::string(v.text())); return true;
      case Value::Kind::kBytes: return st.fail(errors::invalid_type(found::kBytes, kExpecting));
      case Value::Kind::kList: {
        Value::List items;
        reserve_capped(items, v.size_hint());
        if (!v.each_item(st, [&](const N& item) { return read(item, items.emplace_back(), st); })) return false;
        out = Value::list(std::move(items));
        return true;
      }
      case Value::Kind::kMap: {
        out = Value::map();
        return v.each_entry(st, [&](const N& key, const N& item) {
          std::string k;
          Value x;
          if (!Codec<std::string>::read(key, k, st) || !read(item, x, st)) return false;
          out.insert(std::move(k), std::move(x));
          return true;
        });
      }
    }
    return false;
  }
  static void write(const Value& v, JsonWriter& w) { write_json(v, w); }
};

template <>
struct Codec<Unit> {
  static constexpr std::string_view kExpecting = "unit";
  template <class N>
  static bool read(const N& v, Unit&, ReadState& st) {
    return v.is_null() || fail_type(st, v, kExpecting);
  }
  static void write(const Unit&, JsonWriter& w) { w.null(); }
};

}  // namespace kestrune::serde

// Record and union declarations: each record type states its fields once and each
// union its kind once; every form of the type (reading from the value tree or from
// Python, writing compact JSON or Python, random building) is generated from that.
//
//   struct Foo {
//     std::string name;
//     std::optional<uint64_t> count;
//     static constexpr std::string_view kName = "Foo";
//     static constexpr auto fields() {
//       return std::tuple(field<&Foo::name>("name"), field<&Foo::count>("count"));
//     }
//   };
//
//   struct Content {
//     std::variant<std::string, std::vector<Part>> value;
//     static constexpr auto union_info() { return untagged<2>("Content", {"Text", "Parts"}); }
//   };
//
// A field whose member is std::optional is optional (missing or None reads as
// absent, absent is left out when written unless kWriteNull; kKeyRequired makes
// the key itself required, kOmitEmpty leaves an empty list out too); kDefault
// lets a plain member be missing (it keeps its initializer); kFlatten reads a
// record member from the entries the outer record does not name.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace kestrune::serde {

enum FieldFlags : unsigned {
  kRequired = 0,
  kDefault = 1u << 0,    // may be missing; keeps the member's initializer
  kFlatten = 1u << 1,    // a record member read from the outer record's leftover entries
  kWriteNull = 1u << 2,  // an absent optional is written as null instead of left out
  kKeyRequired = 1u << 3,  // an optional whose key must be given; None still reads as absent
  kOmitEmpty = 1u << 4,    // an optional list is also left out when written empty
};

template <class M>
struct MemberTraits;
template <class C, class T>
struct MemberTraits<T C::*> {
  using Owner = C;
  using Type = T;
};

// `Codec` is void for the member type's own conversions, or a type with the same
// static interface as a Codec<T> specialisation to override them for one field.
template <auto Member, class CodecT = void>
struct Field {
  using Owner = typename MemberTraits<decltype(Member)>::Owner;
  using Type = typename MemberTraits<decltype(Member)>::Type;
  using Codec = CodecT;
  static constexpr auto member = Member;
  std::string_view name;
  unsigned flags = kRequired;
};

template <auto Member, class CodecT = void>
constexpr Field<Member, CodecT> field(std::string_view name, unsigned flags = kRequired) {
  return {name, flags};
}

enum class UnionKind : uint8_t {
  kUntagged,  // variants tried in order on a buffered copy
  kInternal,  // a tag key inside the object names the variant
  kExternal,  // a bare variant name, or a one-entry object {name: data}
};

template <size_t N>
struct UnionInfo {
  UnionKind kind;
  std::string_view name;
  std::string_view tag;  // internal unions only
  std::array<std::string_view, N> variants;
};

template <size_t N>
constexpr UnionInfo<N> untagged(std::string_view name, std::array<std::string_view, N> variants) {
  return {UnionKind::kUntagged, name, {}, variants};
}
template <size_t N>
constexpr UnionInfo<N> tagged(std::string_view name, std::string_view tag,
                              std::array<std::string_view, N> variants) {
  return {UnionKind::kInternal, name, tag, variants};
}
template <size_t N>
constexpr UnionInfo<N> external(std::string_view name, std::array<std::string_view, N> variants) {
  return {UnionKind::kExternal, name, {}, variants};
}

template <class T>
concept RecordType = requires {
  T::fields();
  T::kName;
};
template <class T>
concept UnionType = requires(T t) {
  T::union_info();
  t.value;
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Whether a field's key may be missing from the input.
template <class F>
constexpr bool may_be_missing(const F& f) {
  if (f.flags & (kDefault | kFlatten)) return true;
  return IsOptional<typename F::Type>::value && !(f.flags & kKeyRequired);
}

// Whether a field's value is left out when written.
template <class F>
constexpr bool omitted_when_written(const F& f, const typename F::Type& member) {
  if constexpr (IsOptional<typename F::Type>::value) {
    if (!member) return !(f.flags & kWriteNull);
    if constexpr (requires { member->empty(); }) {
      if (f.flags & kOmitEmpty) return member->empty();
    }
  }
  return false;
}

template <class T>
constexpr size_t field_count() {
  return std::tuple_size_v<decltype(T::fields())>;
}

// A record's declared fields as one constant in static storage: a local
// constexpr copy, or a call of fields() outside a constant context, builds the
// whole tuple at run time (dozens of fields for an agent).
template <class T>
inline constexpr auto kFields = T::fields();

template <class T>
inline constexpr bool kHasFlatten =
    std::apply([](auto... f) { return (((f.flags & kFlatten) != 0) || ...); }, T::fields());

template <class T>
constexpr bool has_flatten() {
  return kHasFlatten<T>;
}

// Whether field F of T is flattened, as a constant: readers and writers decide by
// it at compile time so that a flattened member's standalone forms are never
// instantiated (they are dead code, and the heaviest to compile).
template <class T, class F>
inline constexpr bool kFlattenedField = std::apply(
    [](auto... f) { return ((std::is_same_v<decltype(f), F> && (f.flags & kFlatten)) || ...); }, T::fields());

template <class T, class F>
constexpr bool flattened_field() {
  return kFlattenedField<T, F>;
}

// Calls fn(field, index) for each field in declaration order.
template <class T, class Fn>
constexpr void for_each_field(Fn&& fn) {
  [&]<size_t... I>(std::index_sequence<I...>) {
    (fn(std::get<I>(kFields<T>), std::integral_constant<size_t, I>{}), ...);
  }(std::make_index_sequence<std::tuple_size_v<decltype(kFields<T>)>>{});
}

// Calls fn(field) for the field at a run-time index; false when out of range.
template <class T, class Fn>
constexpr bool visit_field(size_t index, Fn&& fn) {
  return [&]<size_t... I>(std::index_sequence<I...>) {
    return ((index == I ? ((void)fn(std::get<I>(kFields<T>)), true) : false) || ...);
  }(std::make_index_sequence<std::tuple_size_v<decltype(kFields<T>)>>{});
}

namespace detail {

// A record's field names grouped by length, so that a key is compared only with
// the names of its own length (records have up to dozens of fields).
template <class T>
struct NameIndex {
  static constexpr size_t kCount = std::tuple_size_v<decltype(T::fields())>;
  static constexpr size_t kBuckets = 32;  // longer names share the last
  static constexpr size_t bucket(size_t length) { return length < kBuckets - 1 ? length : kBuckets - 1; }
  static constexpr std::array<std::string_view, kCount> names = []<size_t... I>(std::index_sequence<I...>) {
    return std::array<std::string_view, kCount>{std::get<I>(T::fields()).name...};
  }(std::make_index_sequence<kCount>{});
  struct Table {
    std::array<uint16_t, kBuckets + 1> start{};  // bucket b's positions are order[start[b], start[b + 1])
    std::array<uint16_t, kCount> order{};
  };
  static constexpr Table table = [] {
    Table t;
    for (size_t i = 0; i < kCount; ++i) ++t.start[bucket(names[i].size()) + 1];
    for (size_t b = 0; b < kBuckets; ++b) t.start[b + 1] = static_cast<uint16_t>(t.start[b + 1] + t.start[b]);
    std::array<uint16_t, kBuckets + 1> next = t.start;
    for (size_t i = 0; i < kCount; ++i) t.order[next[bucket(names[i].size())]++] = static_cast<uint16_t>(i);
    return t;
  }();
};

}  // namespace detail

// Whether two texts are equal. Field names, tags and variant names are short:
// two overlapping loads from each end compare them at once, where a call to
// memcmp would cost more than the comparison.
inline bool same_text(std::string_view a, std::string_view b) {
  size_t n = a.size();
  if (n != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  if (n > 16) return std::memcmp(p, q, n) == 0;
  if (n >= 8) {
    uint64_t x[4];
    std::memcpy(&x[0], p, 8);
    std::memcpy(&x[1], q, 8);
    std::memcpy(&x[2], p + n - 8, 8);
    std::memcpy(&x[3], q + n - 8, 8);
    return ((x[0] ^ x[1]) | (x[2] ^ x[3])) == 0;
  }
  if (n >= 4) {
    uint32_t x[4];
    std::memcpy(&x[0], p, 4);
    std::memcpy(&x[1], q, 4);
    std::memcpy(&x[2], p + n - 4, 4);
    std::memcpy(&x[3], q + n - 4, 4);
    return ((x[0] ^ x[1]) | (x[2] ^ x[3])) == 0;
  }
  // One to three bytes: the first, middle and last cover them all.
  return n == 0 || (p[0] == q[0] && p[n / 2] == q[n / 2] && p[n - 1] == q[n - 1]);
}

// Position of a field by name, or -1.
template <class T>
int field_index(std::string_view name) {
  using Index = detail::NameIndex<T>;
  size_t b = Index::bucket(name.size());
  for (size_t k = Index::table.start[b]; k < Index::table.start[b + 1]; ++k) {
    size_t i = Index::table.order[k];
    if (same_text(Index::names[i], name)) return static_cast<int>(i);
  }
  return -1;
}

// The variant alternative at a run-time index.
template <class V, class Fn>
constexpr bool visit_alternative(size_t index, Fn&& fn) {
  return [&]<size_t... I>(std::index_sequence<I...>) {
    return ((index == I ? ((void)fn(std::integral_constant<size_t, I>{}), true) : false) || ...);
  }(std::make_index_sequence<std::variant_size_v<V>>{});
}

// The hash of a map key, keyed per thread from operating-system entropy so that
// no caller can choose keys that collide.
size_t key_hash(std::string_view key);

// Blocks of one size kept per thread for the next allocation of that size: a
// map type that makes and frees one-entry maps by the thousand (function
// inputs) takes its entries from here instead of the allocator each time.
// Under AddressSanitizer every block goes to the allocator, so that a block
// used after its release is still caught.
void* take_small_block(size_t bytes);
void give_small_block(void* p, size_t bytes);

// The entries' allocator of a map that holds one entry in a pooled block.
template <class E>
struct SmallMapAllocator {
  using value_type = E;
  SmallMapAllocator() = default;
  template <class U>
  SmallMapAllocator(const SmallMapAllocator<U>&) {}
  E* allocate(size_t n) {
    if (n == 1) return static_cast<E*>(take_small_block(sizeof(E)));
    return std::allocator<E>().allocate(n);
  }
  void deallocate(E* p, size_t n) {
    if (n == 1) return give_small_block(p, sizeof(E));
    std::allocator<E>().deallocate(p, n);
  }
  friend bool operator==(const SmallMapAllocator&, const SmallMapAllocator&) { return true; }
};

// The allocator of IndexMap<T>'s entries; a value type may name another.
template <class T>
struct IndexMapAllocator {
  using type = std::allocator<std::pair<std::string, T>>;
};

// An insertion-ordered map with text keys (maps of remote agents, children,
// input objects, ...). Past a few entries, lookups go through a hash index of
// positions, built lazily, so reading or searching a large map stays linear.
// `entries` may be read freely; edit it only through the members below, which
// keep the index right.
template <class T>
struct IndexMap {
  std::vector<std::pair<std::string, T>, typename IndexMapAllocator<T>::type> entries;

  // A key already present keeps its place and takes the new value.
  void insert(std::string key, T value) {
    if (T* found = find(key)) {
      *found = std::move(value);
      return;
    }
    entries.emplace_back(std::move(key), std::move(value));
    if (!slots_.empty()) add_slot(entries.size() - 1);
  }
  // Appends a key the caller knows to be absent (a snapshot of another map's
  // distinct keys), without looking for it; the key and value are made in
  // place from `key` and `args`.
  template <class K, class... A>
  T& append_new(K&& key, A&&... args) {
    entries.emplace_back(std::piecewise_construct, std::forward_as_tuple(std::forward<K>(key)),
                         std::forward_as_tuple(std::forward<A>(args)...));
    if (!slots_.empty()) add_slot(entries.size() - 1);
    return entries.back().second;
  }
  const T* find(std::string_view key) const {
    if (entries.size() <= kLinear) {
      for (const auto& [k, v] : entries) {
        if (k == key) return &v;
      }
      return nullptr;
    }
    if (indexed_ != entries.size()) rebuild();
    for (size_t i = hash(key) & mask();; i = (i + 1) & mask()) {
      uint32_t slot = slots_[i];
      if (slot == 0) return nullptr;
      if (entries[slot - 1].first == key) return &entries[slot - 1].second;
    }
  }
  T* find(std::string_view key) { return const_cast<T*>(std::as_const(*this).find(key)); }

  // Removes the entries for which pred(key, value) holds, keeping the order of the rest.
  template <class Pred>
  void erase_if(Pred pred) {
    std::erase_if(entries, [&](const auto& e) { return pred(e.first, e.second); });
    invalidate();
  }
  // Reorders the entries by key, equal keys keeping their order.
  void sort_by_key() {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    invalidate();
  }

  bool operator==(const IndexMap& o) const { return entries == o.entries; }

 private:
  static constexpr size_t kLinear = 8;

  static size_t hash(std::string_view key) { return key_hash(key); }
  size_t mask() const { return slots_.size() - 1; }
  void invalidate() {
    slots_.clear();
    indexed_ = 0;
  }
  // Slots hold a position plus one (0 is empty); the table stays at most half full.
  void rebuild() const {
    size_t size = 16;
    while (size < 2 * entries.size() + 2) size *= 2;
    slots_.assign(size, 0);
    indexed_ = 0;
    for (size_t i = 0; i < entries.size(); ++i) add_slot(i);
  }
  void add_slot(size_t position) const {
    if (2 * (position + 1) + 2 > slots_.size()) {
      rebuild();
      return;
    }
    size_t i = hash(entries[position].first) & mask();
    while (slots_[i] != 0) i = (i + 1) & mask();
    slots_[i] = static_cast<uint32_t>(position + 1);
    indexed_ = position + 1;
  }

  mutable std::vector<uint32_t> slots_;
  mutable size_t indexed_ = 0;  // entries covered by `slots_`
};

// One owned value of a type that may contain itself (a schema's `items`), or
// that is rare and large beside its neighbours (an input value's content part),
// with value semantics: copies are deep. A box holding the default value may
// hold nothing at all; it is made on first change, so that a default box (a
// variant's first alternative, say) costs no allocation.
template <class T>
class Box {
 public:
  Box() = default;
  Box(T value) : p_(std::make_unique<T>(std::move(value))) {}
  Box(const Box& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& o) {
    if (this != &o) p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;

  T& operator*() {
    if (!p_) p_ = std::make_unique<T>();
    return *p_;
  }
  const T& operator*() const { return p_ ? *p_ : empty(); }
  T* operator->() { return &**this; }
  const T* operator->() const { return &**this; }
  friend bool operator==(const Box& a, const Box& b) { return *a == *b; }

 private:
  static const T& empty() {
    static const T value{};
    return value;
  }
  std::unique_ptr<T> p_;
};

template <class T>
struct IsBox : std::false_type {};
template <class T>
struct IsBox<Box<T>> : std::true_type {};

// A list whose equal items are held once, read and written as the plain list: a
// list that names a few values many times over (a swarm listing one agent a
// million times) costs those values and one position per item.
template <class T>
class SharedList {
 public:
  size_t size() const { return order_.size(); }
  bool empty() const { return order_.empty(); }
  // The distinct items in order of first appearance, and for each item its place
  // among them.
  const std::vector<T>& values() const { return values_; }
  std::vector<T>& values() { return values_; }
  const std::vector<size_t>& order() const { return order_; }
  const T& operator[](size_t i) const { return values_[order_[i]]; }

  // Appends `x`. `key` is a text that equal values share and that tells apart
  // values that compare equal but are not the same (0.0 and -0.0): an item is
  // held once only when both its key and its value match.
  void push_back(T x, std::string key) {
    auto [it, added] = index_.try_emplace(std::move(key), values_.size());
    if (!added && values_[it->second] == x) {
      order_.push_back(it->second);
      return;
    }
    order_.push_back(values_.size());
    values_.push_back(std::move(x));
  }
  void clear() {
    values_.clear();
    order_.clear();
    index_.clear();
  }
  bool operator==(const SharedList& o) const {
    if (size() != o.size()) return false;
    for (size_t i = 0; i < size(); ++i) {
      if (!((*this)[i] == o[i])) return false;
    }
    return true;
  }

 private:
  struct KeyHash {
    size_t operator()(const std::string& k) const { return key_hash(k); }
  };
  std::vector<T> values_;
  std::vector<size_t> order_;
  std::unordered_map<std::string, size_t, KeyHash> index_;  // key -> place in values_
};

// A variant without data (a unit variant of an externally tagged union).
struct Unit {
  bool operator==(const Unit&) const = default;
};

// A text usable as a template argument.
template <size_t N>
struct FixedString {
  char data[N] = {};
  constexpr FixedString(const char (&s)[N]) {
    for (size_t i = 0; i < N; ++i) data[i] = s[i];
  }
  constexpr std::string_view view() const { return {data, N - 1}; }
};

// An enumeration: a closed set of values, each named by a text, declared once.
//
//   using Verbosity = serde::Enum<"Verbosity", "low", "medium", "high", "max">;
//   if (verbosity == "medium") ...   // the name is checked when compiled
//
// A value is written as its name and read like an externally tagged union whose
// variants carry no data (a bare name, or a one-entry map from the name to null).
// Bare bytes name no value, as they name no variant of such a union; only the
// enumerations of agent definitions and the tags of input schemas, declared
// with BytesNamedEnum, also take a name given as UTF-8 bytes.
// The declaration order gives each value its position: a name given by position,
// the order values sort in, and the random draw.
template <bool BytesName, FixedString Name, FixedString... Values>
class BasicEnum {
 public:
  static constexpr std::string_view kName = Name.view();
  static constexpr std::array<std::string_view, sizeof...(Values)> kValues = {Values.view()...};
  static constexpr bool kBytesName = BytesName;
  static_assert(sizeof...(Values) > 0 && sizeof...(Values) < 256);

  constexpr BasicEnum() = default;  // the first value
  // Only a literal that names a value compiles.
  consteval BasicEnum(const char* name) : index_(position(name)) {}
  static constexpr BasicEnum at(size_t index) {
    BasicEnum e;
    e.index_ = static_cast<uint8_t>(index);
    return e;
  }

  constexpr size_t index() const { return index_; }
  constexpr std::string_view name() const { return kValues[index_]; }
  constexpr auto operator<=>(const BasicEnum&) const = default;

 private:
  static consteval uint8_t position(const char* name) {
    for (size_t i = 0; i < kValues.size(); ++i) {
      if (std::string_view(name) == kValues[i]) return static_cast<uint8_t>(i);
    }
    throw "not a value of this enumeration";
  }
  uint8_t index_ = 0;
};

template <class T>
concept EnumType = requires(const T& t) {
  T::kValues;
  T::at(0);
  t.name();
};

template <FixedString Name, FixedString... Values>
using Enum = BasicEnum<false, Name, Values...>;
template <FixedString Name, FixedString... Values>
using BytesNamedEnum = BasicEnum<true, Name, Values...>;

// An enumeration with one value, named `Name`, spelled `Value` ("role": "tool").
template <FixedString Name, FixedString Value>
using OneValue = Enum<Name, Value>;
template <FixedString Name, FixedString Value>
using BytesNamedOneValue = BytesNamedEnum<Name, Value>;

}  // namespace kestrune::serde

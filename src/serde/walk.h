// Writing a value through a sink: the one walk over the record declarations that
// every written form shares (compact JSON, Python, the JMESPath and Starlark
// forms). The walk decides what the declarations say (field order, flattened
// members, absent optionals left out or written as null, a tagged union's tag
// first, an untagged union as its variant, an external union's variant name);
// the sink only makes its own maps, texts and leaves.
//
// A sink provides:
//   using Result;                      what a written value is (false/null: failed)
//   using Map;                         a map being built
//   static constexpr Absent kAbsent;   how an optional field without value is written
//   Map open_map();
//   bool entry(Map&, const Name& key, Fn value);  value() gives the entry's Result
//   Result close_map(Map&, bool ok);
//   Result name(const Name&);          a variant or enumeration value written as text
//   Result tag(const Name&);           optional: a tagged union's tag value (else name())
//   template <class F> Result field(const typename F::Type&);  a field, with F's codec
//   template <class T> Result leaf(const T&);  a type that is no record, union or enum
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string_view>
#include <utility>
#include <variant>

#include "serde/record.h"

namespace kestrune::serde {

// A field, tag or variant name. `cache` is free for one form to keep its own
// handle of the text (the Python form keeps its interned str's number + 1).
struct Name {
  std::string_view text;
  mutable std::atomic<uint32_t> cache{0};
};

// Which fields without value a sink writes.
enum class Absent : uint8_t {
  kAsDeclared,  // left out, or null where the field says kWriteNull; kOmitEmpty honoured
  kLeftOut,     // never written, whatever the field says
  kNull,        // every field written, an absent optional as the sink's null
};

// What the walk and the readers need of a record type, computed once from its
// declaration.
template <class T>
struct RecordPlan {
  static constexpr size_t kCount = field_count<T>();
  static inline const std::array<Name, kCount> names = [] {
    return [&]<size_t... I>(std::index_sequence<I...>) {
      return std::array<Name, kCount>{{Name{std::get<I>(T::fields()).name}...}};
    }(std::make_index_sequence<kCount>{});
  }();
};

template <size_t N>
struct NameList {
  std::array<Name, N> names;
};

template <size_t N, size_t... I>
NameList<N> make_names(const std::array<std::string_view, N>& texts, std::index_sequence<I...>) {
  return {{{Name{texts[I]}...}}};
}

template <class T>
struct UnionPlan {
  static constexpr auto kInfo = T::union_info();
  static inline const Name tag{kInfo.tag};
  static inline const NameList<kInfo.variants.size()> variants =
      make_names(kInfo.variants, std::make_index_sequence<kInfo.variants.size()>{});
};

template <class T>
struct EnumPlan {
  static inline const NameList<T::kValues.size()> values =
      make_names(T::kValues, std::make_index_sequence<T::kValues.size()>{});
};

// Whether a field's codec writes its member itself with a writer W. A sink that
// writes every member by its type refuses such a field at build time, so that
// no form quietly differs from the others.
template <class F, class W>
concept CodecWrites = requires(const typename F::Type& m, W& w) { F::Codec::write(m, w); };

template <class Sink, class T>
typename Sink::Result walk(const T& x, Sink& s);

namespace detail {

template <class Sink, class T>
bool walk_fields(const T& x, Sink& s, typename Sink::Map& m);

template <class Sink>
typename Sink::Result tag_value(Sink& s, const Name& variant) {
  if constexpr (requires { s.tag(variant); }) {
    return s.tag(variant);
  } else {
    return s.name(variant);
  }
}

// A flattened member's entries, written into the holder's map: a record's fields,
// a tagged union's tag then its variant's fields, an untagged union's variant's.
template <class Sink, class T>
bool walk_inline(const T& x, Sink& s, typename Sink::Map& m) {
  if constexpr (RecordType<T>) {
    return walk_fields(x, s, m);
  } else {
    using P = UnionPlan<T>;
    if constexpr (P::kInfo.kind == UnionKind::kInternal) {
      const Name& variant = P::variants.names[x.value.index()];
      if (!s.entry(m, P::tag, [&] { return tag_value(s, variant); })) return false;
    }
    return std::visit(
        [&](const auto& alt) {
          using Alt = std::decay_t<decltype(alt)>;
          if constexpr (RecordType<Alt> || UnionType<Alt>) {
            return walk_inline(alt, s, m);
          } else {
            return true;
          }
        },
        x.value);
  }
}

template <class Sink, class T>
bool walk_fields(const T& x, Sink& s, typename Sink::Map& m) {
  bool ok = true;
  for_each_field<T>([&](const auto& f, auto i) {
    using F = std::decay_t<decltype(f)>;
    using Type = typename F::Type;
    if (!ok) return;
    const Type& member = x.*(F::member);
    if constexpr (flattened_field<T, F>()) {
      static_assert(RecordType<Type> || UnionType<Type>, "only a record or a union is flattened");
      ok = walk_inline(member, s, m);
    } else {
      if constexpr (Sink::kAbsent == Absent::kLeftOut && IsOptional<Type>::value) {
        if (!member) return;
      } else if constexpr (Sink::kAbsent == Absent::kAsDeclared) {
        if (omitted_when_written(f, member)) return;
      }
      ok = s.entry(m, RecordPlan<T>::names[i.value], [&] { return s.template field<F>(member); });
    }
  });
  return ok;
}

}  // namespace detail

template <class Sink, class T>
typename Sink::Result walk(const T& x, Sink& s) {
  if constexpr (RecordType<T>) {
    auto m = s.open_map();
    bool ok = detail::walk_fields(x, s, m);
    return s.close_map(m, ok);
  } else if constexpr (EnumType<T>) {
    return s.name(EnumPlan<T>::values.names[x.index()]);
  } else if constexpr (UnionType<T>) {
    using P = UnionPlan<T>;
    if constexpr (P::kInfo.kind == UnionKind::kInternal) {
      auto m = s.open_map();
      bool ok = detail::walk_inline(x, s, m);
      return s.close_map(m, ok);
    } else {
      return std::visit(
          [&](const auto& alt) -> typename Sink::Result {
            using Alt = std::decay_t<decltype(alt)>;
            if constexpr (P::kInfo.kind == UnionKind::kUntagged) {
              return walk(alt, s);
            } else {
              const Name& variant = P::variants.names[x.value.index()];
              if constexpr (std::is_same_v<Alt, Unit>) {
                return s.name(variant);
              } else {
                auto m = s.open_map();
                bool ok = s.entry(m, variant, [&] { return walk(alt, s); });
                return s.close_map(m, ok);
              }
            }
          },
          x.value);
    }
  } else if constexpr (IsBox<T>::value) {
    return walk(*x, s);
  } else {
    return s.leaf(x);
  }
}

}  // namespace kestrune::serde

// Random values drawn from the structured random-value builder, generated from
// the record declarations of record.h:
//   - a record draws its fields in declaration order (a flattened member as its
//     own type), a union picks its variant with choice(k) in declaration order
//     and draws it (a Unit variant draws nothing); each record and union type
//     is entered through its own krandom::RecordGuard;
//   - std::optional is a flag, then the value when set; std::vector draws a
//     flag before each element and ends at the first false one;
//   - leaves: a text, a flag for bool, u8 / u16 / u32 / i32 as drawn, 64-bit
//     integers as 32-bit draws widened, decimals by arbitrary_decimal, dynamic
//     JSON values by arbitrary_json_value.
// Overrides, for the fields whose draw is fixed otherwise:
//   - a field codec with `static M arbitrary(krandom::Builder&)` replaces the
//     draw of that field (DrawWith<fn> adapts a helper, NoDraw leaves an
//     optional absent and draws nothing);
//   - a type with `static T arbitrary(krandom::Builder&)` replaces its whole
//     draw, guard included (a guarded type's hook opens its own
//     krandom::RecordGuard<T> first).
// Drawing never fails on its own; only a guard throws krandom::NotEnoughDataError,
// which ends the whole build. Since every nesting of a type inside itself passes
// a flag or a choice, nesting is bounded by the bytes; a cap of kMaxDepth open
// records and unions keeps a pathological declaration from exhausting the
// stack all the same (it fails like the guard).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "arbitrary_util.h"
#include "decimal/decimal.h"
#include "random/builder.h"
#include "random/record_guard.h"
#include "serde/record.h"
#include "serde/value.h"

namespace kestrune::serde {

template <class T>
T arbitrary(krandom::Builder& b);

// A field codec drawing the field with a helper, e.g.
// field<&Vote::completion_index, DrawWith<arbitrary_util::arbitrary_option_u64>>.
template <auto Fn>
struct DrawWith {
  static auto arbitrary(krandom::Builder& b) { return Fn(b); }
};

// A field codec for an optional field that generated values never carry.
struct NoDraw {
  static std::nullopt_t arbitrary(krandom::Builder&) { return std::nullopt; }
};

template <class T>
struct ArbitraryLeaf;

template <>
struct ArbitraryLeaf<std::string> {
  static std::string draw(krandom::Builder& b) { return b.text(); }
};
template <>
struct ArbitraryLeaf<bool> {
  static bool draw(krandom::Builder& b) { return b.flag(); }
};
template <>
struct ArbitraryLeaf<uint8_t> {
  static uint8_t draw(krandom::Builder& b) { return b.u8(); }
};
template <>
struct ArbitraryLeaf<uint16_t> {
  static uint16_t draw(krandom::Builder& b) { return b.u16(); }
};
template <>
struct ArbitraryLeaf<uint32_t> {
  static uint32_t draw(krandom::Builder& b) { return b.u32(); }
};
template <>
struct ArbitraryLeaf<int32_t> {
  static int32_t draw(krandom::Builder& b) { return b.i32(); }
};
// 64-bit fields take 32-bit draws, so generated counts stay below 2^32.
template <>
struct ArbitraryLeaf<uint64_t> {
  static uint64_t draw(krandom::Builder& b) { return b.u32(); }
};
template <>
struct ArbitraryLeaf<int64_t> {
  static int64_t draw(krandom::Builder& b) { return b.i32(); }
};
template <>
struct ArbitraryLeaf<kdecimal::Decimal> {
  static kdecimal::Decimal draw(krandom::Builder& b) {
    return arbitrary_util::arbitrary_decimal(b);
  }
};
template <>
struct ArbitraryLeaf<Value> {
  static Value draw(krandom::Builder& b) { return arbitrary_util::arbitrary_json_value(b); }
};
template <>
struct ArbitraryLeaf<Unit> {
  static Unit draw(krandom::Builder&) { return {}; }
};
template <class T>
struct ArbitraryLeaf<std::optional<T>> {
  static std::optional<T> draw(krandom::Builder& b) {
    return krandom::draw_optional(b, arbitrary<T>);
  }
};
template <class T>
struct ArbitraryLeaf<std::vector<T>> {
  static std::vector<T> draw(krandom::Builder& b) { return krandom::draw_list(b, arbitrary<T>); }
};

namespace detail {

// Counts open records and unions on this thread for the life of a scope.
class ArbitraryDepth {
 public:
  ArbitraryDepth() {
    if (depth() >= kMaxDepth) throw krandom::NotEnoughDataError();
    ++depth();
  }
  ~ArbitraryDepth() { --depth(); }
  ArbitraryDepth(const ArbitraryDepth&) = delete;
  ArbitraryDepth& operator=(const ArbitraryDepth&) = delete;

 private:
  static int& depth() {
    thread_local int open = 0;
    return open;
  }
};

template <class T>
T arbitrary_record(krandom::Builder& b) {
  ArbitraryDepth depth;
  krandom::RecordGuard<T> guard(b);
  T out{};
  for_each_field<T>([&](const auto& f, auto) {
    using F = std::decay_t<decltype(f)>;
    auto& member = out.*(F::member);
    if constexpr (requires { F::Codec::arbitrary(b); }) {
      member = F::Codec::arbitrary(b);
    } else {
      member = arbitrary<typename F::Type>(b);
    }
  });
  return out;
}

template <class T>
T arbitrary_union(krandom::Builder& b) {
  using V = decltype(T::value);
  ArbitraryDepth depth;
  krandom::RecordGuard<T> guard(b);
  T out{};
  visit_alternative<V>(b.choice(std::variant_size_v<V>), [&](auto i) {
    out.value.template emplace<i.value>(arbitrary<std::variant_alternative_t<i.value, V>>(b));
  });
  return out;
}

}  // namespace detail

template <class T>
T arbitrary(krandom::Builder& b) {
  if constexpr (requires {
                  { T::arbitrary(b) } -> std::same_as<T>;
                }) {
    return T::arbitrary(b);
  } else if constexpr (RecordType<T>) {
    return detail::arbitrary_record<T>(b);
  } else if constexpr (EnumType<T>) {
    return T::at(b.choice(T::kValues.size()));
  } else if constexpr (UnionType<T>) {
    return detail::arbitrary_union<T>(b);
  } else {
    return ArbitraryLeaf<T>::draw(b);
  }
}

}  // namespace kestrune::serde

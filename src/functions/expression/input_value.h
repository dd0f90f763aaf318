// Function inputs: JSON-shaped data without null, where a value may also be a
// content part (so that functions can take media). The seven variants are tried
// in declaration order when reading, and that order decides every ambiguous
// input: a map that reads as a content part is one, whatever else it holds; a
// two-element list naming a content kind is a part, not an array; 1.0 is a
// number, never an integer; an integer above 2^63 - 1 is the nearest number.
//
// An object built by compiling a template stays an object even when its keys are
// those of a content part; only reading decides that a map is a part.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "agent/completions/message/rich_content.h"
#include "serde/codec.h"
#include "serde/record.h"

namespace kestrune::functions::expression {

struct InputValue;

}  // namespace kestrune::functions::expression

// An input holds thousands of one-entry objects as often as not: their entries
// take pooled blocks.
template <>
struct kestrune::serde::IndexMapAllocator<kestrune::functions::expression::InputValue> {
  using type = SmallMapAllocator<std::pair<std::string, kestrune::functions::expression::InputValue>>;
};

namespace kestrune::functions::expression {

// Members keep the order in which they were read or inserted; keys are unique.
using InputObject = serde::IndexMap<InputValue>;
using InputArray = std::vector<InputValue>;

// A content part is rare and several times larger than the other variants, so
// it is boxed: an object entry or array item stays 64 bytes.
struct InputValue {
  using ContentPart = agent::completions::message::RichContentPart;
  std::variant<serde::Box<ContentPart>, InputObject, InputArray, std::string, int64_t, double, bool> value;

  static constexpr auto union_info() {
    return serde::untagged<7>("InputValue", {"RichContentPart", "Object", "Array", "String",
                                             "Integer", "Number", "Boolean"});
  }
  // Structural equality of the variant tree (a NaN number equals nothing).
  friend bool operator==(const InputValue& a, const InputValue& b) { return a.value == b.value; }

  // The variant holding a T (a content part is found through its box), or null.
  template <class T>
  const T* get_if() const {
    if constexpr (std::is_same_v<T, ContentPart>) {
      const auto* box = std::get_if<0>(&value);
      return box ? &**box : nullptr;
    } else {
      return std::get_if<T>(&value);
    }
  }
  template <class T>
  T* get_if() {
    if constexpr (std::is_same_v<T, ContentPart>) {
      auto* box = std::get_if<0>(&value);
      return box ? &**box : nullptr;
    } else {
      return std::get_if<T>(&value);
    }
  }
};

static_assert(sizeof(InputValue) <= 64, "an input value's entries stay small");

}  // namespace kestrune::functions::expression

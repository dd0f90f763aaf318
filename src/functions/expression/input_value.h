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
#include <utility>
#include <variant>
#include <vector>

#include "agent/completions/message/rich_content.h"
#include "serde/codec.h"
#include "serde/record.h"

namespace kestrune::functions::expression {

struct InputValue;

// An input's text, with its length in code points where the reader knew it
// (CPython holds a str's), so that an engine that counts positions need not
// scan the text for it. A known count is the text's: only a constructor sets
// the two, together, and neither changes after (a text moved from is left with
// no count). So equal texts have equal counts where both are known, and texts
// compare by their text alone: a count known on one side only is no difference.
class InputText {
 public:
  InputText() = default;
  explicit InputText(std::string text) : text_(std::move(text)) {}
  // A count of -1: not known.
  InputText(std::string_view text, int64_t code_points) : text_(text), code_points_(code_points) {}
  InputText(const InputText&) = default;
  InputText& operator=(const InputText&) = default;
  InputText(InputText&& o) noexcept
      : text_(std::move(o.text_)), code_points_(std::exchange(o.code_points_, -1)) {}
  InputText& operator=(InputText&& o) noexcept {
    text_ = std::move(o.text_);
    code_points_ = std::exchange(o.code_points_, -1);
    return *this;
  }

  const std::string& text() const { return text_; }
  int64_t code_points() const { return code_points_; }  // -1: not known
  // The text, moved out: what is left has no count.
  std::string take() && {
    code_points_ = -1;
    return std::move(text_);
  }

  friend bool operator==(const InputText& a, const InputText& b) { return a.text_ == b.text_; }

 private:
  std::string text_;
  int64_t code_points_ = -1;
};

}  // namespace kestrune::functions::expression

// Read and written as its text; a reader whose node knows the count (a str
// read in place) makes the text with it.
template <>
struct kestrune::serde::Codec<kestrune::functions::expression::InputText> {
  using InputText = functions::expression::InputText;
  static constexpr std::string_view kExpecting = Codec<std::string>::kExpecting;
  template <class N>
  static bool read(const N& v, InputText& out, ReadState& st) {
    if constexpr (requires { v.code_points(); }) {
      if (int64_t count = v.code_points(); count >= 0) {
        out = InputText(v.text(), count);
        return true;
      }
    }
    std::string text;
    if (!Codec<std::string>::read(v, text, st)) return false;
    out = InputText(std::move(text));
    return true;
  }
  static void write(const InputText& x, JsonWriter& w) { Codec<std::string>::write(x.text(), w); }
};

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
  std::variant<serde::Box<ContentPart>, InputObject, InputArray, InputText, int64_t, double, bool> value;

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

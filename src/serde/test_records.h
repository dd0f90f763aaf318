// Small records that exercise each form of the conversion layer; shared by the
// C++ tests of the layer and the test-only Python module.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "serde/record.h"

namespace kestrune::serde::testing {

struct Inner {
  std::string text;
  std::optional<uint64_t> count;
  static constexpr std::string_view kName = "Inner";
  static constexpr auto fields() {
    return std::tuple(field<&Inner::text>("text"), field<&Inner::count>("count"));
  }
};

// A flattened member makes the whole record buffered.
struct Outer {
  bool flag = false;
  Inner inner;
  static constexpr std::string_view kName = "Outer";
  static constexpr auto fields() {
    return std::tuple(field<&Outer::flag>("flag", kDefault), field<&Outer::inner>("inner", kFlatten));
  }
};

struct Text {
  std::string text;
  static constexpr std::string_view kName = "Text";
  static constexpr auto fields() { return std::tuple(field<&Text::text>("text")); }
};
struct Image {
  std::string url;
  std::optional<std::string> detail;
  static constexpr std::string_view kName = "Image";
  static constexpr auto fields() {
    return std::tuple(field<&Image::url>("url"), field<&Image::detail>("detail", kWriteNull));
  }
};
struct Part {
  std::variant<Text, Image> value;
  static constexpr auto union_info() { return tagged<2>("Part", "type", {"text", "image"}); }
};
struct Content {
  std::variant<std::string, std::vector<Part>> value;
  static constexpr auto union_info() { return untagged<2>("Content", {"Text", "Parts"}); }
};
// A tagged union flattened into its holder: the tag is one of the holder's keys.
struct Labelled {
  std::string id;
  Part part;
  static constexpr std::string_view kName = "Labelled";
  static constexpr auto fields() {
    return std::tuple(field<&Labelled::id>("id"), field<&Labelled::part>("part", kFlatten));
  }
};
struct Mode {
  std::variant<Unit, std::string> value;
  static constexpr auto union_info() { return external<2>("Mode", {"auto", "named"}); }
};

}  // namespace kestrune::serde::testing

// Stop sequences of an OpenRouter agent: one string, or a list of them. A list
// is a set in meaning, so `prepare` sorts and de-duplicates it; a list of one
// given string becomes that string, but one left by de-duplication stays a list.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "serde/codec.h"

namespace kestrune::agent::openrouter::stop {

struct Stop {
  std::variant<std::string, std::vector<std::string>> value;
  static constexpr auto union_info() { return serde::untagged<2>("Stop", {"String", "Strings"}); }
  bool operator==(const Stop&) const = default;

  // Empty list gives nothing.
  static std::optional<Stop> prepare(Stop stop);
  std::optional<std::string> validate() const;
};

}  // namespace kestrune::agent::openrouter::stop

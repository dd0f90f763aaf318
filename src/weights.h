// Per-member weights of a swarm (and of a function profile): a plain list of
// numbers, or a list of entries that may mark a weight as inverted. Values are
// not checked here; range and length rules belong to whoever holds the list.
// Random values come from the declarations (serde/arbitrary.h).
#pragma once

#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "decimal_readers.h"
#include "serde/record.h"

namespace kestrune::weights {

struct WeightsEntry {
  kdecimal::Decimal weight;
  std::optional<bool> invert;  // written only when present, false included
  static constexpr std::string_view kName = "WeightsEntry";
  static constexpr auto fields() {
    return std::tuple(serde::field<&WeightsEntry::weight>("weight"),
                      serde::field<&WeightsEntry::invert>("invert"));
  }
  bool operator==(const WeightsEntry&) const = default;
};

// The plain form first: an empty list reads as plain.
struct Weights {
  std::variant<std::vector<kdecimal::Decimal>, std::vector<WeightsEntry>> value;
  static constexpr auto union_info() {
    return serde::untagged<2>("Weights", {"Weights", "Entries"});
  }
  bool operator==(const Weights&) const = default;

  // One (weight, invert) pair per element, in order; an absent invert is false.
  std::vector<std::pair<kdecimal::Decimal, bool>> to_weights_and_invert() const;
};

}  // namespace kestrune::weights

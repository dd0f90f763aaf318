// The seven built-in evaluations a "$special" expression names. Which target
// type answers which name is told where each target evaluates them; every
// other pairing is "unsupported special expression".
#pragma once

#include <variant>

#include "serde/record.h"

namespace kestrune::functions::expression {

// The names by meaning; the order is the declaration (and position) order.
enum class SpecialName {
  kInput,                           // "input"
  kOutput,                          // "output"
  kTaskOutputL1Normalized,          // "task_output_l1_normalized"
  kTaskOutputWeightedSum,           // "task_output_weighted_sum"
  kInputItemsOutputLength,          // "input_items_output_length"
  kInputItemsOptionalContextSplit,  // "input_items_optional_context_split"
  kInputItemsOptionalContextMerge,  // "input_items_optional_context_merge"
};

struct Special {
  using U = serde::Unit;
  std::variant<U, U, U, U, U, U, U> value;
  static constexpr auto union_info() {
    return serde::external<7>(
        "Special", {"input", "output", "task_output_l1_normalized", "task_output_weighted_sum",
                    "input_items_output_length", "input_items_optional_context_split",
                    "input_items_optional_context_merge"});
  }
  bool operator==(const Special&) const = default;

  static Special of(SpecialName name) {
    Special s;
    serde::visit_alternative<decltype(value)>(static_cast<size_t>(name),
                                              [&](auto i) { s.value.template emplace<i.value>(); });
    return s;
  }
  SpecialName name() const { return static_cast<SpecialName>(value.index()); }
  std::string_view text() const { return union_info().variants[value.index()]; }
};

}  // namespace kestrune::functions::expression

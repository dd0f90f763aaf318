// Why an assistant message ended. Read from buffered content only: the text,
// or a one-entry map from the text (or its position) to null.
#pragma once

#include <variant>

#include "serde/record.h"

namespace kestrune::agent::completions::response {

struct FinishReason {
  // Keep in sync with the variant texts of union_info().
  enum class Kind {
    kStop,           // "stop"
    kLength,         // "length"
    kToolCalls,      // "tool_calls"
    kContentFilter,  // "content_filter"
    kError,          // "error": also what a message that never received one ends with
  };
  std::variant<serde::Unit, serde::Unit, serde::Unit, serde::Unit, serde::Unit> value;
  static constexpr auto union_info() {
    return serde::external<5>("FinishReason",
                              {"stop", "length", "tool_calls", "content_filter", "error"});
  }
  bool operator==(const FinishReason&) const = default;

  static FinishReason of(Kind kind) {
    FinishReason out;
    serde::visit_alternative<decltype(value)>(
        static_cast<size_t>(kind), [&](auto i) { out.value.template emplace<i.value>(); });
    return out;
  }
  Kind kind() const { return static_cast<Kind>(value.index()); }
};

}  // namespace kestrune::agent::completions::response

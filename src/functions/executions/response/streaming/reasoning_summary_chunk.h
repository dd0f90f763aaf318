// The reasoning summary of a streamed function execution: an agent completion
// chunk whose keys stand in the summary's own dict, and the summary's `error`.
//
// Both records declare `error`. Reading gives the key to the summary, so the
// embedded completion read from Python never has one; writing puts the
// completion's keys first and then the summary's `error`, which replaces the
// completion's value in place when both are present. A completion error that
// the summary lacks (only generated chunks have one) is thus written under
// "error" and reads back as the summary's.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "agent/completions/response/streaming/agent_completion_chunk.h"
#include "error.h"
#include "serde/record.h"

namespace kestrune::functions::executions::response::streaming {

struct ReasoningSummaryChunk {
  agent::completions::response::streaming::AgentCompletionChunk completion;
  std::optional<error::ResponseError> error;
  static constexpr std::string_view kName = "ReasoningSummaryChunk";
  static constexpr auto fields() {
    using T = ReasoningSummaryChunk;
    return std::tuple(serde::field<&T::completion>("completion", serde::kFlatten),
                      serde::field<&T::error>("error"));
  }
  bool operator==(const ReasoningSummaryChunk&) const = default;

  // The completions fold; a later `error` replaces this one's. Fails only when
  // a usage sum overflows.
  [[nodiscard]] std::optional<std::string> push(const ReasoningSummaryChunk& later) {
    if (auto overflow = completion.push(later.completion)) return overflow;
    if (later.error) error = later.error;
    return std::nullopt;
  }
};

}  // namespace kestrune::functions::executions::response::streaming

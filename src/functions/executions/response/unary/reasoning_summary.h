// The reasoning summary of a finished function execution: the unary agent
// completion, flattened, and the summary's `error`, always written. The
// summary's `error` is written over the completion's at the completion's
// position, so a summary without one shows "error": None even when its
// completion carries an error.
#pragma once

#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

#include "agent/completions/response/unary/agent_completion.h"
#include "error.h"
#include "functions/executions/response/streaming/reasoning_summary_chunk.h"
#include "serde/record.h"

namespace kestrune::functions::executions::response::unary {

struct ReasoningSummary {
  agent::completions::response::unary::AgentCompletion completion;
  std::optional<error::ResponseError> error;
  static constexpr std::string_view kName = "ReasoningSummary";
  static constexpr auto fields() {
    using T = ReasoningSummary;
    return std::tuple(serde::field<&T::completion>("completion", serde::kFlatten),
                      serde::field<&T::error>("error", serde::kWriteNull));
  }
  bool operator==(const ReasoningSummary&) const = default;

  static ReasoningSummary from(streaming::ReasoningSummaryChunk&& chunk) {
    return {agent::completions::response::unary::AgentCompletion::from(std::move(chunk.completion)),
            std::move(chunk.error)};
  }
};

}  // namespace kestrune::functions::executions::response::unary

// One agent's part of a finished vector completion: the unary agent completion
// of that agent's run, its keys in the same dict after the entry's own.
// `request_choice_keys` is required here (a chunk without one converts to an
// empty list).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "agent/agent.h"
#include "agent/completions/response/unary/agent_completion.h"
#include "serde/record.h"
#include "vector/completions/response/streaming/agent_completion_chunk.h"

namespace kestrune::vector::completions::response::unary {

struct AgentCompletion {
  uint64_t index = 0;
  std::optional<agent::agent::InlineAgentWithFallbacks> agent_inline;
  std::vector<std::string> request_choice_keys;
  agent::completions::response::unary::AgentCompletion completion;
  static constexpr std::string_view kName = "AgentCompletion";
  static constexpr auto fields() {
    using T = AgentCompletion;
    return std::tuple(serde::field<&T::index>("index"),
                      serde::field<&T::agent_inline>("agent_inline"),
                      serde::field<&T::request_choice_keys>("request_choice_keys"),
                      serde::field<&T::completion>("completion", serde::kFlatten));
  }
  bool operator==(const AgentCompletion&) const = default;

  // Consumes the entry; the embedded chunk becomes the unary agent completion.
  static AgentCompletion from(streaming::AgentCompletionChunk&& chunk);
};

}  // namespace kestrune::vector::completions::response::unary

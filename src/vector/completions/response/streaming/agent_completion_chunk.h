// One agent's part of a streamed vector completion: the agent completion chunk
// of that agent's run, whose keys stand in the same dict after the entry's own
// `index`, `agent_inline` and `request_choice_keys`. Entries are matched by
// `index` when chunks fold; an entry's own keys keep the first value that
// arrives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "agent/agent.h"
#include "agent/completions/response/streaming/agent_completion_chunk.h"
#include "serde/arbitrary.h"
#include "serde/record.h"

namespace kestrune::vector::completions::response::streaming {

struct AgentCompletionChunk {
  uint64_t index = 0;
  std::optional<agent::agent::InlineAgentWithFallbacks> agent_inline;
  std::optional<std::vector<std::string>> request_choice_keys;
  agent::completions::response::streaming::AgentCompletionChunk completion;
  static constexpr std::string_view kName = "AgentCompletionChunk";
  // Generated chunks never carry an agent or choice keys.
  static constexpr auto fields() {
    using T = AgentCompletionChunk;
    return std::tuple(serde::field<&T::index>("index"),
                      serde::field<&T::agent_inline, serde::NoDraw>("agent_inline"),
                      serde::field<&T::request_choice_keys, serde::NoDraw>("request_choice_keys"),
                      serde::field<&T::completion>("completion", serde::kFlatten));
  }
  bool operator==(const AgentCompletionChunk&) const = default;

  // Folds the later piece of the same entry in: the agent completion chunks
  // fold; `agent_inline` and `request_choice_keys` keep the first present
  // value (an empty list included). Fails only when a usage sum overflows.
  [[nodiscard]] std::optional<std::string> push(const AgentCompletionChunk& later);
};

}  // namespace kestrune::vector::completions::response::streaming

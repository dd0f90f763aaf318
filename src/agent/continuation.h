// The resume state of an agent run, carried by responses as an opaque token:
// the kind's continuation record as compact JSON, in Base64. Tokens come from
// the service; reading one never reports why it failed, since a caller that
// cannot open a token simply keeps it as it was.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "agent/claude_agent_sdk/agent.h"
#include "agent/codex_sdk/agent.h"
#include "agent/mock/agent.h"
#include "agent/openrouter/continuation.h"
#include "agent/script/agent.h"
#include "serde/record.h"

namespace kestrune::agent::continuation {

// No tag of its own: each record accepts only its kind's `upstream` text.
struct Continuation {
  std::variant<openrouter::continuation::Continuation, claude_agent_sdk::continuation::Continuation,
               codex_sdk::continuation::Continuation, mock::continuation::Continuation,
               script::continuation::Continuation>
      value;
  static constexpr auto union_info() {
    return serde::untagged<5>("Continuation",
                              {"Openrouter", "ClaudeAgentSdk", "CodexSdk", "Mock", "Script"});
  }
  bool operator==(const Continuation&) const = default;

  // The token: canonical compact JSON of the record, Base64 with padding.
  std::string to_string() const;
  // Nothing for text that is not canonical Base64, not one JSON value nested
  // fewer than 128 levels deep, or not a record of any kind.
  static std::optional<Continuation> try_from_string(std::string_view token);
};

}  // namespace kestrune::agent::continuation

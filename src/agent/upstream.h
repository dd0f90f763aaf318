// The backend that served an agent completion. Unlike the one-value `upstream`
// of each agent kind, this tag also has "unknown", for completions whose
// backend the service does not name.
#pragma once

#include "serde/record.h"

namespace kestrune::agent::upstream {

using Upstream =
    serde::Enum<"Upstream", "unknown", "openrouter", "claude_agent_sdk", "codex_sdk", "mock", "script">;

}  // namespace kestrune::agent::upstream

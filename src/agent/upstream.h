// The backend that served an agent completion. Unlike the one-value `upstream`
// of each agent kind, this tag also has "unknown", for completions whose
// backend the service does not name.
#pragma once

#include <variant>

#include "serde/record.h"

namespace kestrune::agent::upstream {

struct Upstream {
  std::variant<serde::Unit,  // "unknown"
               serde::Unit,  // "openrouter"
               serde::Unit,  // "claude_agent_sdk"
               serde::Unit,  // "codex_sdk"
               serde::Unit,  // "mock"
               serde::Unit>  // "script"
      value;
  static constexpr auto union_info() {
    return serde::external<6>(
        "Upstream", {"unknown", "openrouter", "claude_agent_sdk", "codex_sdk", "mock", "script"});
  }
  bool operator==(const Upstream&) const = default;
};

}  // namespace kestrune::agent::upstream

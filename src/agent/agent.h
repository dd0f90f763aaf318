// The kind-independent layer over the five agent kinds: untagged unions that
// read a definition of any kind (inline, or remote with a `description`), its
// resolution through the kind's prepare, validate and id, and agents with
// fallbacks with their full ID.
//
// Every union tries the kinds in one order: openrouter, claude_agent_sdk,
// codex_sdk, mock, script. Each kind accepts only its own `upstream` text, so at
// most one can read a given object. A resolved agent's `id` is the content ID of
// its prepared definition, never of `id` or `description`.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "agent/claude_agent_sdk/agent.h"
#include "agent/codex_sdk/agent.h"
#include "agent/mock/agent.h"
#include "agent/openrouter/agent.h"
#include "agent/script/agent.h"
#include "remote.h"
#include "serde/record.h"

namespace kestrune::agent::agent {

// Keep the two variant lists in the same kind order: resolution maps a
// definition's variant to the resolved variant at the same position.
inline constexpr std::array<std::string_view, 5> kKinds = {"Openrouter", "ClaudeAgentSdk",
                                                           "CodexSdk", "Mock", "Script"};

struct InlineAgent {
  std::variant<openrouter::agent::Agent, claude_agent_sdk::agent::Agent, codex_sdk::agent::Agent,
               mock::agent::Agent, script::agent::Agent>
      value;
  static constexpr auto union_info() { return serde::untagged<5>("InlineAgent", kKinds); }
  bool operator==(const InlineAgent&) const = default;

  const std::string& id() const;
};

struct InlineAgentBase {
  std::variant<openrouter::agent::AgentBase, claude_agent_sdk::agent::AgentBase,
               codex_sdk::agent::AgentBase, mock::agent::AgentBase, script::agent::AgentBase>
      value;
  static constexpr auto union_info() { return serde::untagged<5>("InlineAgentBase", kKinds); }
  bool operator==(const InlineAgentBase&) const = default;

  // Prepared, validated and identified; the kind's message unchanged on failure.
  std::optional<std::string> convert(InlineAgent& out) &&;
};

struct RemoteAgentBase {
  std::string description;
  InlineAgentBase base;
  static constexpr std::string_view kName = "RemoteAgentBase";
  static constexpr auto fields() {
    return std::tuple(serde::field<&RemoteAgentBase::description>("description"),
                      serde::field<&RemoteAgentBase::base>("base", serde::kFlatten));
  }
  bool operator==(const RemoteAgentBase&) const = default;
};

struct RemoteAgent {
  std::string description;
  InlineAgent agent;
  static constexpr std::string_view kName = "RemoteAgent";
  static constexpr auto fields() {
    return std::tuple(serde::field<&RemoteAgent::description>("description"),
                      serde::field<&RemoteAgent::agent>("agent", serde::kFlatten));
  }
  bool operator==(const RemoteAgent&) const = default;
};

// The resolved form of AgentBase; written, never read.
struct Agent {
  std::variant<RemoteAgent, InlineAgent> value;
  static constexpr auto union_info() { return serde::untagged<2>("Agent", {"Remote", "Inline"}); }
  bool operator==(const Agent&) const = default;
};

// The argument of validate_agent: the remote form needs `description` as a text,
// so anything else reads inline and the kinds pass over the key.
struct AgentBase {
  std::variant<RemoteAgentBase, InlineAgentBase> value;
  static constexpr auto union_info() {
    return serde::untagged<2>("AgentBase", {"Remote", "Inline"});
  }
  bool operator==(const AgentBase&) const = default;

  std::optional<std::string> convert(Agent& out) &&;
};

struct InlineAgentWithFallbacks {
  InlineAgent agent;
  // Absent or non-empty when resolved here; read from a response as it stands.
  std::optional<std::vector<InlineAgent>> fallbacks;
  static constexpr std::string_view kName = "InlineAgentWithFallbacks";
  static constexpr auto fields() {
    return std::tuple(serde::field<&InlineAgentWithFallbacks::agent>("agent", serde::kFlatten),
                      serde::field<&InlineAgentWithFallbacks::fallbacks>("fallbacks"));
  }
  bool operator==(const InlineAgentWithFallbacks&) const = default;

  // The primary's ID followed by every fallback's, no separator; order matters.
  std::string full_id() const;
};

struct InlineAgentBaseWithFallbacks {
  InlineAgentBase base;
  std::optional<std::vector<InlineAgentBase>> fallbacks;
  static constexpr std::string_view kName = "InlineAgentBaseWithFallbacks";
  static constexpr auto fields() {
    return std::tuple(serde::field<&InlineAgentBaseWithFallbacks::base>("base", serde::kFlatten),
                      serde::field<&InlineAgentBaseWithFallbacks::fallbacks>("fallbacks"));
  }
  bool operator==(const InlineAgentBaseWithFallbacks&) const = default;

  // The primary first, then each fallback in order; the first failure is returned
  // unchanged. Equal IDs are accepted here (swarms reject them).
  std::optional<std::string> convert(InlineAgentWithFallbacks& out) &&;
};

struct RemoteAgentWithFallbacks {
  std::string description;
  InlineAgentWithFallbacks agent;
  static constexpr std::string_view kName = "RemoteAgentWithFallbacks";
  static constexpr auto fields() {
    return std::tuple(serde::field<&RemoteAgentWithFallbacks::description>("description"),
                      serde::field<&RemoteAgentWithFallbacks::agent>("agent", serde::kFlatten));
  }
  bool operator==(const RemoteAgentWithFallbacks&) const = default;
};

struct RemoteAgentBaseWithFallbacks {
  std::string description;
  InlineAgentBaseWithFallbacks base;
  static constexpr std::string_view kName = "RemoteAgentBaseWithFallbacks";
  static constexpr auto fields() {
    return std::tuple(serde::field<&RemoteAgentBaseWithFallbacks::description>("description"),
                      serde::field<&RemoteAgentBaseWithFallbacks::base>("base", serde::kFlatten));
  }
  bool operator==(const RemoteAgentBaseWithFallbacks&) const = default;

  std::optional<std::string> convert(RemoteAgentWithFallbacks& out) &&;
};

// A resolved agent with fallbacks, remote (with its description) or inline.
struct AgentWithFallbacks {
  std::variant<RemoteAgentWithFallbacks, InlineAgentWithFallbacks> value;
  static constexpr auto union_info() {
    return serde::untagged<2>("AgentWithFallbacks", {"Remote", "Inline"});
  }
  bool operator==(const AgentWithFallbacks&) const = default;

  const InlineAgentWithFallbacks& inline_agent() const;
};

// A resolved swarm member: `count`, `description` when remote, the agent, its fallbacks.
struct AgentWithFallbacksWithCount {
  uint64_t count = 0;
  AgentWithFallbacks agent;
  static constexpr std::string_view kName = "AgentWithFallbacksWithCount";
  static constexpr auto fields() {
    return std::tuple(serde::field<&AgentWithFallbacksWithCount::count>("count"),
                      serde::field<&AgentWithFallbacksWithCount::agent>("agent", serde::kFlatten));
  }
  bool operator==(const AgentWithFallbacksWithCount&) const = default;
};

// A swarm member's definition: inline tried first, so a member that carries both
// an agent kind's keys and a `remote` path is inline.
struct InlineAgentBaseWithFallbacksOrRemote {
  std::variant<InlineAgentBaseWithFallbacks, remote::RemotePath> value;
  static constexpr auto union_info() {
    return serde::untagged<2>("InlineAgentBaseWithFallbacksOrRemote", {"Inline", "Remote"});
  }
  bool operator==(const InlineAgentBaseWithFallbacksOrRemote&) const = default;
};

struct InlineAgentBaseWithFallbacksOrRemoteWithCount {
  uint64_t count = 1;
  InlineAgentBaseWithFallbacksOrRemote agent;
  static constexpr std::string_view kName = "InlineAgentBaseWithFallbacksOrRemoteWithCount";
  static constexpr auto fields() {
    return std::tuple(serde::field<&InlineAgentBaseWithFallbacksOrRemoteWithCount::count>(
                          "count", serde::kDefault),
                      serde::field<&InlineAgentBaseWithFallbacksOrRemoteWithCount::agent>(
                          "agent", serde::kFlatten));
  }
  bool operator==(const InlineAgentBaseWithFallbacksOrRemoteWithCount&) const = default;
};

}  // namespace kestrune::agent::agent

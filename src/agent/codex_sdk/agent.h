// The Codex SDK agent kind: the Claude Agent SDK kind's twin, with its own effort
// scale and a web search switch instead of thinking and a system prompt. Same
// API as the OpenRouter kind (see agent/openrouter/agent.h).
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <variant>

#include "agent/claude_agent_sdk/agent.h"
#include "agent/resolved_agent.h"

namespace kestrune::agent::codex_sdk {

namespace upstream {
using Upstream = serde::BytesNamedOneValue<"Upstream", "codex_sdk">;
}  // namespace upstream

namespace output_mode {
using OutputMode = serde::BytesNamedOneValue<"OutputMode", "instruction">;
}  // namespace output_mode

namespace effort {
using Effort = serde::BytesNamedEnum<"Effort", "minimal", "low", "medium", "high">;
}  // namespace effort

namespace agent {

using completions::message::RichContent;

// prepare removes `effort` "medium" and a false `web_search_enabled`, so a definition that spells
// out these values and one that leaves them out become equal. It also canonicalises both contents
// and the attachments. id() then computes the content ID from the prepared value.
struct AgentBase {
  // The same text as the only value the `upstream` field can hold.
  static constexpr std::string_view kUpstream = "codex_sdk";

  upstream::Upstream upstream;
  std::string model;
  output_mode::OutputMode output_mode;
  // One of "minimal", "low", "medium" or "high". After prepare it never holds "medium".
  std::optional<effort::Effort> effort;
  // After prepare, only true or absent remain.
  std::optional<bool> web_search_enabled;
  std::optional<RichContent> prefix_content;
  std::optional<RichContent> suffix_content;
  std::optional<mcp::McpServers> mcp_servers;
  std::optional<laboratory::Laboratories> laboratories;
  std::optional<client_kestrune_mcp::ClientKestruneMcp> client_kestrune_mcp;

  static constexpr std::string_view kName = "AgentBase";
  // The keys listed here are the names the fields are written and read under. Renaming one changes
  // the serialised form that the content ID is computed from.
  static constexpr auto fields() {
    using serde::field;
    using A = AgentBase;
    return std::tuple(
        field<&A::upstream>("upstream"), field<&A::model>("model"),
        field<&A::output_mode>("output_mode"), field<&A::effort>("effort"),
        field<&A::web_search_enabled>("web_search_enabled"),
        field<&A::prefix_content>("prefix_content"), field<&A::suffix_content>("suffix_content"),
        field<&A::mcp_servers>("mcp_servers"), field<&A::laboratories>("laboratories"),
        field<&A::client_kestrune_mcp>("client_kestrune_mcp"));
  }
  // Equality compares every member as stored, so definitions must be prepared before they are
  // compared.
  bool operator==(const AgentBase&) const = default;

  void prepare();
  std::optional<std::string> validate() const;
  std::string id() const;
};

using Agent = ResolvedAgent<AgentBase>;

}  // namespace agent

namespace continuation {

struct Continuation {
  upstream::Upstream upstream;
  std::string agent_instance_hierarchy;
  std::string thread_id;
  static constexpr std::string_view kName = "Continuation";
  // There are no optional members: the upstream tag, the hierarchy text and the thread id are
  // always written.
  static constexpr auto fields() {
    return std::tuple(
        serde::field<&Continuation::upstream>("upstream"),
        serde::field<&Continuation::agent_instance_hierarchy>("agent_instance_hierarchy"),
        serde::field<&Continuation::thread_id>("thread_id"));
  }
  bool operator==(const Continuation&) const = default;
};

}  // namespace continuation
}  // namespace kestrune::agent::codex_sdk

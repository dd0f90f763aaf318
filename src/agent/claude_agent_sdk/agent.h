// The Claude Agent SDK agent kind: a model run through the Claude Agent SDK,
// with thinking and effort switches, a system prompt, content put before and
// after the conversation, and the attachments every kind carries. Same API as
// the OpenRouter kind (see agent/openrouter/agent.h). The content helpers here
// are shared with the Codex SDK kind, its twin.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <variant>

#include "agent/client_kestrune_mcp.h"
#include "agent/completions/message/rich_content.h"
#include "agent/laboratory.h"
#include "agent/mcp.h"
#include "agent/resolved_agent.h"

namespace kestrune::agent::claude_agent_sdk {

namespace upstream {
using Upstream = serde::BytesNamedOneValue<"Upstream", "claude_agent_sdk">;
}  // namespace upstream

namespace output_mode {
using OutputMode = serde::BytesNamedOneValue<"OutputMode", "instruction">;
}  // namespace output_mode

namespace effort {
using Effort = serde::BytesNamedEnum<"Effort", "low", "medium", "high", "xhigh", "max">;
}  // namespace effort

namespace agent {

using completions::message::RichContent;

// Canonical content: empty before or after `RichContent::prepare` gives nothing.
void prepare_content(std::optional<RichContent>& content);
// "`<key>`: " and the first part that is neither text nor image.
std::optional<std::string> validate_content(std::string_view key,
                                            const std::optional<RichContent>& content);

// The three attachments every kind carries, prepared and checked in this order.
template <class A>
void prepare_attachments(A& a) {
  mcp::prepare(a.mcp_servers);
  laboratory::prepare(a.laboratories);
  client_kestrune_mcp::prepare(a.client_kestrune_mcp);
}

template <class A>
std::optional<std::string> validate_attachments(const A& a) {
  if (a.mcp_servers) {
    if (auto e = mcp::mcp_servers::validate(*a.mcp_servers)) return e;
  }
  if (a.laboratories) {
    if (auto e = laboratory::laboratories::validate(*a.laboratories)) return e;
  }
  if (a.client_kestrune_mcp) return client_kestrune_mcp::validate(*a.client_kestrune_mcp);
  return std::nullopt;
}

struct AgentBase {
  static constexpr std::string_view kUpstream = "claude_agent_sdk";

  upstream::Upstream upstream;
  std::string model;
  output_mode::OutputMode output_mode;
  std::optional<bool> thinking;
  std::optional<effort::Effort> effort;
  std::optional<std::string> system_prompt;
  std::optional<RichContent> prefix_content;
  std::optional<RichContent> suffix_content;
  std::optional<mcp::McpServers> mcp_servers;
  std::optional<laboratory::Laboratories> laboratories;
  std::optional<client_kestrune_mcp::ClientKestruneMcp> client_kestrune_mcp;

  static constexpr std::string_view kName = "AgentBase";
  static constexpr auto fields() {
    using serde::field;
    using A = AgentBase;
    return std::tuple(
        field<&A::upstream>("upstream"), field<&A::model>("model"),
        field<&A::output_mode>("output_mode"), field<&A::thinking>("thinking"),
        field<&A::effort>("effort"), field<&A::system_prompt>("system_prompt"),
        field<&A::prefix_content>("prefix_content"), field<&A::suffix_content>("suffix_content"),
        field<&A::mcp_servers>("mcp_servers"), field<&A::laboratories>("laboratories"),
        field<&A::client_kestrune_mcp>("client_kestrune_mcp"));
  }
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
  std::string session_id;
  static constexpr std::string_view kName = "Continuation";
  static constexpr auto fields() {
    return std::tuple(
        serde::field<&Continuation::upstream>("upstream"),
        serde::field<&Continuation::agent_instance_hierarchy>("agent_instance_hierarchy"),
        serde::field<&Continuation::session_id>("session_id"));
  }
  bool operator==(const Continuation&) const = default;
};

}  // namespace continuation
}  // namespace kestrune::agent::claude_agent_sdk

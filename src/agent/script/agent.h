// The script agent kind: completions come from a program (Python source text)
// instead of a model. The program is a union tagged by `type` whose keys stand in
// the definition's own map, so a definition is read from a map only. Same API
// as the OpenRouter kind (see agent/openrouter/agent.h).
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "agent/client_kestrune_mcp.h"
#include "agent/completions/message/message.h"
#include "agent/laboratory.h"
#include "agent/mcp.h"
#include "agent/resolved_agent.h"

namespace kestrune::agent::script {

namespace upstream {
using Upstream = serde::BytesNamedOneValue<"Upstream", "script">;
}  // namespace upstream

namespace output_mode {
using OutputMode = serde::BytesNamedOneValue<"OutputMode", "instruction">;
}  // namespace output_mode

namespace script {

struct Python {
  std::string python;  // the program, never trimmed
  static constexpr std::string_view kName = "Script::Python";
  static constexpr bool kVariant = true;
  static constexpr auto fields() { return std::tuple(serde::field<&Python::python>("python")); }
  bool operator==(const Python&) const = default;
};

struct Script {
  std::variant<Python> value;
  static constexpr auto union_info() { return serde::tagged<1>("Script", "type", {"python"}); }
  bool operator==(const Script&) const = default;
};

}  // namespace script

namespace agent {

struct AgentBase {
  static constexpr std::string_view kUpstream = "script";

  upstream::Upstream upstream;
  output_mode::OutputMode output_mode;
  script::Script script;
  std::optional<mcp::McpServers> mcp_servers;
  std::optional<laboratory::Laboratories> laboratories;
  std::optional<client_kestrune_mcp::ClientKestruneMcp> client_kestrune_mcp;

  static constexpr std::string_view kName = "AgentBase";
  static constexpr auto fields() {
    using serde::field;
    using A = AgentBase;
    return std::tuple(field<&A::upstream>("upstream"), field<&A::output_mode>("output_mode"),
                      field<&A::script>("script", serde::kFlatten),
                      field<&A::mcp_servers>("mcp_servers"),
                      field<&A::laboratories>("laboratories"),
                      field<&A::client_kestrune_mcp>("client_kestrune_mcp"));
  }
  bool operator==(const AgentBase&) const = default;

  const std::string& python() const { return std::get<script::Python>(script.value).python; }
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
  std::vector<completions::message::Message> messages;
  static constexpr std::string_view kName = "Continuation";
  static constexpr auto fields() {
    return std::tuple(
        serde::field<&Continuation::upstream>("upstream"),
        serde::field<&Continuation::agent_instance_hierarchy>("agent_instance_hierarchy"),
        serde::field<&Continuation::messages>("messages"));
  }
  bool operator==(const Continuation&) const = default;
};

}  // namespace continuation
}  // namespace kestrune::agent::script

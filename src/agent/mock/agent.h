// The mock agent kind: scripted completions instead of a model. A definition
// gives the output mode, a top-logprobs count, an error switch with a percentage,
// the scripted calls in order, and the attachments every kind carries. Same API
// as the OpenRouter kind (see agent/openrouter/agent.h). Calls are data only:
// `prepare` never touches them (an empty list stays and changes the ID).
#pragma once

#include <cstdint>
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

namespace kestrune::agent::mock {

namespace upstream {
using Upstream = serde::BytesNamedOneValue<"Upstream", "mock">;
}  // namespace upstream

namespace output_mode {
using OutputMode = serde::BytesNamedEnum<"OutputMode", "instruction", "json_schema", "tool_call">;
}  // namespace output_mode

namespace call {

struct CallToolCall {
  std::string name;
  std::string arguments;  // kept as text, never parsed
  static constexpr std::string_view kName = "CallToolCall";
  static constexpr auto fields() {
    return std::tuple(serde::field<&CallToolCall::name>("name"),
                      serde::field<&CallToolCall::arguments>("arguments"));
  }
  bool operator==(const CallToolCall&) const = default;
};

struct Call {
  std::optional<std::vector<CallToolCall>> tool_calls;  // absent stands for none
  std::string content;
  static constexpr std::string_view kName = "Call";
  static constexpr auto fields() {
    return std::tuple(
        serde::field<&Call::tool_calls, NonNullListCodec>("tool_calls", serde::kDefault),
        serde::field<&Call::content>("content"));
  }
  bool operator==(const Call&) const = default;
};

}  // namespace call

namespace agent {

struct AgentBase {
  static constexpr std::string_view kUpstream = "mock";

  upstream::Upstream upstream;
  output_mode::OutputMode output_mode;
  std::optional<uint64_t> top_logprobs;
  std::optional<bool> error;
  std::optional<uint8_t> error_probability;  // a percentage; `validate` bounds it
  std::optional<mcp::McpServers> mcp_servers;
  std::optional<laboratory::Laboratories> laboratories;
  std::optional<client_kestrune_mcp::ClientKestruneMcp> client_kestrune_mcp;
  std::optional<std::vector<call::Call>> calls;

  static constexpr std::string_view kName = "AgentBase";
  static constexpr auto fields() {
    using serde::field;
    using A = AgentBase;
    return std::tuple(
        field<&A::upstream>("upstream"), field<&A::output_mode>("output_mode"),
        field<&A::top_logprobs>("top_logprobs"), field<&A::error>("error", serde::kDefault),
        field<&A::error_probability>("error_probability", serde::kDefault),
        field<&A::mcp_servers>("mcp_servers"), field<&A::laboratories>("laboratories"),
        field<&A::client_kestrune_mcp>("client_kestrune_mcp"),
        field<&A::calls>("calls", serde::kDefault));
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
}  // namespace kestrune::agent::mock

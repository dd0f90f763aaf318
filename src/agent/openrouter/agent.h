// The OpenRouter agent kind: a model reached through the OpenRouter router, with
// sampling and reasoning parameters, provider routing, a system prompt, prefix and
// suffix messages, and the attachments every kind carries.
//
// API shared by every kind module (openrouter, claude_agent_sdk, codex_sdk, mock,
// script), for the agent unions:
//   AgentBase                  the definition as written; read with serde::read_value
//                              from the buffered tree (it accepts only its own
//                              `upstream`), written by py_write / serde::to_json.
//   AgentBase::kUpstream       the kind's `upstream` text, also the shared Upstream name.
//   void prepare()             canonical form, in place; never fails.
//   std::optional<std::string> validate() const
//                              the first failing rule's message, for a prepared definition.
//   std::string id() const     22-character content ID of the compact JSON.
//   Agent                      `id` then the definition's keys at the same level
//                              (`base` is a kFlatten member); Agent::make(base) runs
//                              nothing, it pairs a prepared, valid base with base.id().
//   Continuation               the kind's continuation record (continuation.h).
// Reading does no normalisation: defaults, duplicates and empty lists all reach
// `prepare`, and every field's order here is the written and hashed key order.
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
#include "agent/openrouter/provider.h"
#include "agent/openrouter/reasoning.h"
#include "agent/openrouter/stop.h"
#include "agent/openrouter/system_prompt.h"
#include "agent/resolved_agent.h"

namespace kestrune::agent::openrouter {

namespace upstream {
using Upstream = serde::BytesNamedOneValue<"Upstream", "openrouter">;
}  // namespace upstream

namespace output_mode {
// "instruction" by default, the first value.
using OutputMode = serde::BytesNamedEnum<"OutputMode", "instruction", "json_schema", "tool_call">;
}  // namespace output_mode

namespace verbosity {
using Verbosity = serde::BytesNamedEnum<"Verbosity", "low", "medium", "high", "max">;
}  // namespace verbosity

namespace context_compression {
using ContextCompression = serde::BytesNamedOneValue<"ContextCompression", "middle-out">;
}  // namespace context_compression

namespace agent {

using completions::message::Message;

struct AgentBase {
  static constexpr std::string_view kUpstream = "openrouter";

  upstream::Upstream upstream;
  std::string model;
  output_mode::OutputMode output_mode;
  std::optional<bool> synthetic_reasoning;
  std::optional<uint64_t> top_logprobs;
  std::optional<system_prompt::SystemPrompt> system_prompt;
  std::optional<std::vector<Message>> prefix_messages;
  std::optional<std::vector<Message>> suffix_messages;
  std::optional<mcp::McpServers> mcp_servers;
  std::optional<laboratory::Laboratories> laboratories;
  std::optional<client_kestrune_mcp::ClientKestruneMcp> client_kestrune_mcp;
  std::optional<double> frequency_penalty;
  std::optional<serde::IndexMap<int64_t>> logit_bias;
  std::optional<uint64_t> max_completion_tokens;
  std::optional<double> presence_penalty;
  std::optional<stop::Stop> stop;
  std::optional<double> temperature;
  std::optional<double> top_p;
  std::optional<uint64_t> max_tokens;
  std::optional<double> min_p;
  std::optional<provider::Provider> provider;
  std::optional<reasoning::Reasoning> reasoning;
  std::optional<double> repetition_penalty;
  std::optional<double> top_a;
  std::optional<uint64_t> top_k;
  std::optional<verbosity::Verbosity> verbosity;
  std::optional<context_compression::ContextCompression> context_compression;

  static constexpr std::string_view kName = "AgentBase";
  static constexpr auto fields() {
    using serde::field;
    using A = AgentBase;
    return std::tuple(
        field<&A::upstream>("upstream"), field<&A::model>("model"),
        field<&A::output_mode>("output_mode", serde::kDefault),
        field<&A::synthetic_reasoning>("synthetic_reasoning"),
        field<&A::top_logprobs>("top_logprobs"), field<&A::system_prompt>("system_prompt"),
        field<&A::prefix_messages>("prefix_messages"),
        field<&A::suffix_messages>("suffix_messages"), field<&A::mcp_servers>("mcp_servers"),
        field<&A::laboratories>("laboratories"),
        field<&A::client_kestrune_mcp>("client_kestrune_mcp"),
        field<&A::frequency_penalty>("frequency_penalty"), field<&A::logit_bias>("logit_bias"),
        field<&A::max_completion_tokens>("max_completion_tokens"),
        field<&A::presence_penalty>("presence_penalty"), field<&A::stop>("stop"),
        field<&A::temperature>("temperature"), field<&A::top_p>("top_p"),
        field<&A::max_tokens>("max_tokens"), field<&A::min_p>("min_p"),
        field<&A::provider>("provider"), field<&A::reasoning>("reasoning"),
        field<&A::repetition_penalty>("repetition_penalty"), field<&A::top_a>("top_a"),
        field<&A::top_k>("top_k"), field<&A::verbosity>("verbosity"),
        field<&A::context_compression>("context_compression"));
  }
  bool operator==(const AgentBase&) const = default;

  void prepare();
  std::optional<std::string> validate() const;
  std::string id() const;
};

using Agent = ResolvedAgent<AgentBase>;

}  // namespace agent
}  // namespace kestrune::agent::openrouter

// The unary report of one finished agent run, made from a fully folded chunk.
// Same thirteen keys as the chunk; `usage` is required, and an absent `error`
// or `continuation` is written as null. Its compact JSON is exact to the byte:
// vector completions sort their per-agent completions by it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "agent/completions/response/streaming/agent_completion_chunk.h"
#include "agent/completions/response/tool_response.h"
#include "agent/completions/response/unary/assistant_response.h"
#include "agent/completions/response/usage.h"
#include "agent/upstream.h"
#include "error.h"
#include "remote.h"
#include "serde/record.h"

namespace kestrune::agent::completions::response::unary {

// A finished assistant message or a tool response; the assistant form is tried first.
struct Message {
  std::variant<AssistantResponse, ToolResponse> value;
  static constexpr auto union_info() {
    return serde::untagged<2>("Message", {"Assistant", "Tool"});
  }
  bool operator==(const Message&) const = default;

  // A tool response is kept as it is, request message IDs included.
  static Message from(streaming::MessageChunk&& chunk);
};

using Object = serde::OneValue<"Object", "agent.completion">;

struct AgentCompletion {
  std::string id;
  std::string agent_instance_hierarchy;
  std::string agent_id;
  std::string agent_full_id;
  std::optional<remote::RemotePath> agent_remote;
  uint64_t created = 0;
  std::vector<Message> messages;
  Object object;
  Usage usage;
  upstream::Upstream upstream;
  std::optional<error::ResponseError> error;
  std::optional<std::string> continuation;
  std::optional<bool> messages_queued;
  static constexpr std::string_view kName = "AgentCompletion";
  static constexpr auto fields() {
    using T = AgentCompletion;
    return std::tuple(
        serde::field<&T::id>("id"),
        serde::field<&T::agent_instance_hierarchy>("agent_instance_hierarchy"),
        serde::field<&T::agent_id>("agent_id"), serde::field<&T::agent_full_id>("agent_full_id"),
        serde::field<&T::agent_remote>("agent_remote"), serde::field<&T::created>("created"),
        serde::field<&T::messages>("messages"), serde::field<&T::object>("object"),
        serde::field<&T::usage>("usage"), serde::field<&T::upstream>("upstream"),
        serde::field<&T::error>("error", serde::kWriteNull),
        serde::field<&T::continuation>("continuation", serde::kWriteNull),
        serde::field<&T::messages_queued>("messages_queued"));
  }
  bool operator==(const AgentCompletion&) const = default;

  // Consumes the chunk; a missing usage becomes the all-zero one.
  static AgentCompletion from(streaming::AgentCompletionChunk&& chunk);
  // Blanks what differs between runs of the same completion: IDs, time stamps,
  // costs and durations, and the hierarchy inside a readable continuation
  // token (rewritten in canonical form; any other text stays as it is).
  // Idempotent.
  void normalize_for_tests();
};

}  // namespace kestrune::agent::completions::response::unary

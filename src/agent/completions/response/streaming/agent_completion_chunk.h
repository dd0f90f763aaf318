// The streamed report of one agent run: a stream delivers many chunks, folded
// into one with `push`, from which the unary `AgentCompletion` is made. The
// record is read directly from Python by the agent completion functions, and
// flattened (its thirteen keys among an enclosing record's own) by the
// per-agent completions of vector completions and the reasoning summaries of
// function executions, which reuse the record and its `push` whole.
//
// Reading checks shapes only: no value is compared with another (message
// indexes may repeat, `continuation` need not be a token).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "agent/completions/response/streaming/assistant_response_chunk.h"
#include "agent/completions/response/tool_response.h"
#include "agent/completions/response/usage.h"
#include "agent/upstream.h"
#include "error.h"
#include "remote.h"
#include "serde/record.h"

namespace kestrune::agent::completions::response::streaming {

// An assistant piece or a tool response, told apart by `role`; the assistant
// form is tried first.
struct MessageChunk {
  std::variant<AssistantResponseChunk, ToolResponse> value;
  static constexpr auto union_info() {
    return serde::untagged<2>("MessageChunk", {"Assistant", "Tool"});
  }
  bool operator==(const MessageChunk&) const = default;

  uint64_t index() const {
    return std::visit([](const auto& m) { return m.index; }, value);
  }
};

using Object = serde::OneValue<"Object", "agent.completion.chunk">;

struct AgentCompletionChunk {
  std::string id;
  std::string agent_instance_hierarchy;
  std::string agent_id;
  std::string agent_full_id;
  std::optional<remote::RemotePath> agent_remote;
  uint64_t created = 0;
  std::vector<MessageChunk> messages;
  Object object;
  std::optional<Usage> usage;
  upstream::Upstream upstream;
  std::optional<error::ResponseError> error;
  std::optional<std::string> continuation;  // an opaque token, never decoded here
  std::optional<bool> messages_queued;
  static constexpr std::string_view kName = "AgentCompletionChunk";
  static constexpr auto fields() {
    using T = AgentCompletionChunk;
    return std::tuple(
        serde::field<&T::id>("id"),
        serde::field<&T::agent_instance_hierarchy>("agent_instance_hierarchy"),
        serde::field<&T::agent_id>("agent_id"), serde::field<&T::agent_full_id>("agent_full_id"),
        serde::field<&T::agent_remote>("agent_remote"), serde::field<&T::created>("created"),
        serde::field<&T::messages>("messages"), serde::field<&T::object>("object"),
        serde::field<&T::usage>("usage"), serde::field<&T::upstream>("upstream"),
        serde::field<&T::error>("error"), serde::field<&T::continuation>("continuation"),
        serde::field<&T::messages_queued>("messages_queued"));
  }
  bool operator==(const AgentCompletionChunk&) const = default;

  // Folds a later chunk in: identity fields stay; messages fold by `index` (the
  // first match, appended ones included; only two assistant pieces merge, any
  // pair with a tool response drops the later message); usage adds up; a later
  // `error`, `continuation` or `messages_queued` replaces this one's. Fails only
  // when a sum overflows, leaving this chunk partly merged. `later` must be
  // another record.
  [[nodiscard]] std::optional<std::string> push(const AgentCompletionChunk& later);
};

}  // namespace kestrune::agent::completions::response::streaming

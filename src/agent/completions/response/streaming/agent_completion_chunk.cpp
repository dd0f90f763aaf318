/*
 * Merges a later streamed chunk into this one: messages first, then usage, then the three
 * replaceable fields, stopping at the first error. Message pieces are matched through the shared
 * fold helper, and two assistant pieces merge through AssistantResponseChunk::push.
 */
#include "agent/completions/response/streaming/agent_completion_chunk.h"

#include "agent/completions/response/fold.h"

namespace kestrune::agent::completions::response::streaming {

std::optional<std::string> AgentCompletionChunk::push(const AgentCompletionChunk& later) {
  auto error_text = fold_by_index(
      messages, later.messages, [](const MessageChunk& m) { return m.index(); },
      [](MessageChunk& into, const MessageChunk& m) -> std::optional<std::string> {
        auto* self = std::get_if<AssistantResponseChunk>(&into.value);
        const auto* piece = std::get_if<AssistantResponseChunk>(&m.value);
        if (!self || !piece) return std::nullopt;  // tool responses are never merged
        return self->push(*piece);
      });
  // A message error returns before usage is summed, so usage keeps its value from before this
  // push.
  if (error_text) return error_text;
  if (auto overflow = fold_optional(
          usage, later.usage, [](Usage& self, const Usage& more) { return self.push(more); })) {
    return overflow;
  }
  // Only a present later value replaces this chunk's; an absent one keeps it.
  if (later.error) error = later.error;
  if (later.continuation) continuation = later.continuation;
  if (later.messages_queued) messages_queued = later.messages_queued;
  return std::nullopt;
}

}  // namespace kestrune::agent::completions::response::streaming

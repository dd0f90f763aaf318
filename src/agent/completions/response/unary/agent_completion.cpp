/*
 * Turns a fully folded stream chunk into the unary completion by moving its fields across and
 * converting each message. normalize_for_tests then works on the finished completion, passing the
 * blanking on to the usage and to each assistant message.
 */
#include "agent/completions/response/unary/agent_completion.h"

#include "agent/continuation.h"

namespace kestrune::agent::completions::response::unary {

Message Message::from(streaming::MessageChunk&& chunk) {
  if (auto* piece = std::get_if<streaming::AssistantResponseChunk>(&chunk.value)) {
    return {AssistantResponse::from(std::move(*piece))};
  }
  // A chunk that is not an assistant piece holds the tool alternative, which is taken over
  // unchanged.
  return {std::move(std::get<ToolResponse>(chunk.value))};
}

AgentCompletion AgentCompletion::from(streaming::AgentCompletionChunk&& chunk) {
  AgentCompletion out;
  out.id = std::move(chunk.id);
  out.agent_instance_hierarchy = std::move(chunk.agent_instance_hierarchy);
  out.agent_id = std::move(chunk.agent_id);
  out.agent_full_id = std::move(chunk.agent_full_id);
  out.agent_remote = std::move(chunk.agent_remote);
  out.created = chunk.created;
  out.messages.reserve(chunk.messages.size());
  // Messages convert one to one, in the chunk's order.
  for (auto& m : chunk.messages) out.messages.push_back(Message::from(std::move(m)));
  // Without a chunk usage, the default all-zero usage stays.
  if (chunk.usage) out.usage = std::move(*chunk.usage);
  out.upstream = chunk.upstream;
  out.error = std::move(chunk.error);
  out.continuation = std::move(chunk.continuation);
  out.messages_queued = chunk.messages_queued;
  return out;
}

void AgentCompletion::normalize_for_tests() {
  id.clear();
  agent_instance_hierarchy.clear();
  created = 0;
  usage.normalize_for_tests();
  for (Message& m : messages) {
    if (auto* assistant = std::get_if<AssistantResponse>(&m.value))
      assistant->normalize_for_tests();
  }
  // An absent or unreadable token stays as it is; a readable one has its hierarchy cleared in
  // whichever record it holds and is then re-encoded.
  if (!continuation) return;
  std::optional<continuation::Continuation> token =
      continuation::Continuation::try_from_string(*continuation);
  if (!token) return;
  std::visit([](auto& record) { record.agent_instance_hierarchy.clear(); }, token->value);
  continuation = token->to_string();
}

}  // namespace kestrune::agent::completions::response::unary

/*
 * Turns a fully folded assistant piece into the finished assistant message: fields move across,
 * each tool-call delta is finished, and an absent finish reason or usage gets its default.
 * normalize_for_tests blanks the fields that differ between runs.
 */
#include "agent/completions/response/unary/assistant_response.h"

namespace kestrune::agent::completions::response::unary {

AssistantResponse AssistantResponse::from(streaming::AssistantResponseChunk&& chunk) {
  AssistantResponse out;
  out.role = chunk.role;
  out.index = chunk.index;
  out.created = chunk.created;
  out.model = std::move(chunk.model);
  out.upstream_id = std::move(chunk.upstream_id);
  out.reasoning = std::move(chunk.reasoning);
  // An absent list stays absent and is written as null; an empty list stays an empty list.
  if (chunk.tool_calls) {
    auto& calls = out.tool_calls.emplace();
    calls.reserve(chunk.tool_calls->size());
    // Deltas keep their order and convert one by one, so two deltas with the same index give two
    // calls.
    for (auto& delta : *chunk.tool_calls) calls.push_back(std::move(delta).into_tool_call());
  }
  out.content = std::move(chunk.content);
  out.refusal = std::move(chunk.refusal);
  out.finish_reason = chunk.finish_reason.value_or(FinishReason("error"));
  out.logprobs = std::move(chunk.logprobs);
  out.service_tier = std::move(chunk.service_tier);
  out.system_fingerprint = std::move(chunk.system_fingerprint);
  out.provider = std::move(chunk.provider);
  if (chunk.usage) out.usage = std::move(*chunk.usage);
  return out;
}

void AssistantResponse::normalize_for_tests() {
  upstream_id.clear();
  created = 0;
  usage.normalize_for_tests();
}

}  // namespace kestrune::agent::completions::response::unary

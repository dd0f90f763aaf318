/*
 * Folds a later streamed piece of the same assistant message in, field by field: texts
 * concatenate, names and the finish reason keep the first present value, request IDs append,
 * tool-call deltas fold by index and usage sums. Only the usage sum can fail, and only the request
 * IDs come after it.
 */
#include "agent/completions/response/streaming/assistant_response_chunk.h"

#include "agent/completions/response/fold.h"

namespace kestrune::agent::completions::response::streaming {
namespace {

// The first present value wins: a self of "length" ignores a later "stop", while an absent self
// takes it.
template <class T>
void keep_first(std::optional<T>& self, const std::optional<T>& later) {
  if (!self) self = later;
}

// Text pieces join in arrival order: "Hel" then "lo" gives "Hello".
void concatenate(std::string& self, const std::string& later) {
  self += later;
}

// Keeps order and duplicates: [1, 2] then [2] gives [1, 2, 2].
template <class T>
void append(std::vector<T>& self, const std::vector<T>& later) {
  self.insert(self.end(), later.begin(), later.end());
}

// Both lists present: deltas fold by `index`. A message without a list of its
// own takes the later list as it is, so repeated indexes within it stay apart.
void fold_tool_calls(std::vector<message::AssistantToolCallDelta>& self,
                     const std::vector<message::AssistantToolCallDelta>& later) {
  (void)fold_by_index(
      self, later, [](const message::AssistantToolCallDelta& d) { return d.index; },
      [](message::AssistantToolCallDelta& into, const message::AssistantToolCallDelta& d) {
        // Delta merging reports nothing, so this fold never returns an error.
        into.push(d);
        return std::optional<std::string>();
      });
}

}  // namespace

std::optional<std::string> AssistantResponseChunk::push(const AssistantResponseChunk& later) {
  // An empty identifier counts as unset and takes the later one.
  if (upstream_id.empty()) upstream_id = later.upstream_id;
  (void)fold_optional(reasoning, later.reasoning, concatenate);
  (void)fold_optional(tool_calls, later.tool_calls, fold_tool_calls);
  (void)fold_optional(
      content, later.content,
      [](message::RichContent& self, const message::RichContent& more) { self.push(more); });
  (void)fold_optional(refusal, later.refusal, concatenate);
  keep_first(finish_reason, later.finish_reason);
  (void)fold_optional(logprobs, later.logprobs,
                      [](Logprobs& self, const Logprobs& more) { self.push(more); });
  keep_first(service_tier, later.service_tier);
  keep_first(system_fingerprint, later.system_fingerprint);
  keep_first(provider, later.provider);
  // On overflow the request IDs are left unappended, while every earlier field is already merged.
  if (auto error = fold_optional(
          usage, later.usage,
          [](UpstreamUsage& self, const UpstreamUsage& more) { return self.push(more); })) {
    return error;
  }
  (void)fold_optional(request_message_ids, later.request_message_ids, append<int64_t>);
  return std::nullopt;
}

}  // namespace kestrune::agent::completions::response::streaming

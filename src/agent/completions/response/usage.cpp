// Summation and test blanking of usage records.
#include "agent/completions/response/usage.h"

#include "decimal/arithmetic.h"

namespace kestrune::agent::completions::response {
namespace {

// On overflow the builtin still stores the wrapped sum in self and returns true, so this returns
// false: UINT64_MAX plus 1 fails.
bool add(uint64_t& self, uint64_t later) {
  return !__builtin_add_overflow(self, later, &self);
}

// A failed decimal sum leaves self unchanged.
bool add(kdecimal::Decimal& self, const kdecimal::Decimal& later) {
  std::optional<kdecimal::Decimal> sum = kdecimal::checked_add(self, later);
  if (!sum) return false;
  self = *sum;
  return true;
}

// Both present: the sum (a count, a decimal or a whole part, field by field);
// only the later one: a copy of it; otherwise self's stays.
template <class T>
bool add(std::optional<T>& self, const std::optional<T>& later);

// The && chain stops at the first failing field and leaves the fields after it unsummed.
bool add(CompletionTokensDetails& self, const CompletionTokensDetails& later) {
  return add(self.accepted_prediction_tokens, later.accepted_prediction_tokens) &&
         add(self.audio_tokens, later.audio_tokens) &&
         add(self.reasoning_tokens, later.reasoning_tokens) &&
         add(self.rejected_prediction_tokens, later.rejected_prediction_tokens);
}

bool add(PromptTokensDetails& self, const PromptTokensDetails& later) {
  return add(self.audio_tokens, later.audio_tokens) &&
         add(self.cached_tokens, later.cached_tokens) &&
         add(self.cache_write_tokens, later.cache_write_tokens) &&
         add(self.video_tokens, later.video_tokens);
}

bool add(CostDetails& self, const CostDetails& later) {
  return add(self.upstream_inference_cost, later.upstream_inference_cost) &&
         add(self.upstream_upstream_inference_cost, later.upstream_upstream_inference_cost);
}

// Each upstream kind's milliseconds sum on their own; a kind present only in later is copied.
bool add(UpstreamDurationMs& self, const UpstreamDurationMs& later) {
  return add(self.openrouter, later.openrouter) &&
         add(self.claude_agent_sdk, later.claude_agent_sdk) &&
         add(self.codex_sdk, later.codex_sdk) && add(self.script, later.script);
}

// Absent later: nothing changes. Absent self: a copy, so null plus 5 gives 5. Both present: 3 plus
// 4 gives 7, and nested parts sum field by field.
template <class T>
bool add(std::optional<T>& self, const std::optional<T>& later) {
  if (!later) return true;
  if (!self) {
    self = later;
    return true;
  }
  return add(*self, *later);
}

}  // namespace

// total_tokens is summed like the other counts, never recomputed from them. The chain stops at the
// first overflow, so every field after it, down to the durations, keeps self's value.
std::optional<std::string> Usage::push(const Usage& later) {
  bool ok = add(completion_tokens, later.completion_tokens) &&
            add(prompt_tokens, later.prompt_tokens) && add(total_tokens, later.total_tokens) &&
            add(completion_tokens_details, later.completion_tokens_details) &&
            add(prompt_tokens_details, later.prompt_tokens_details) && add(cost, later.cost) &&
            add(cost_details, later.cost_details) && add(total_cost, later.total_cost) &&
            add(upstream_duration_ms, later.upstream_duration_ms);
  if (!ok) return std::string(kAdditionOverflowed);
  return std::nullopt;
}

void Usage::normalize_for_tests() {
  cost = {};
  total_cost = {};
  cost_details.reset();
  // Assigning an empty record clears all four duration entries at once.
  upstream_duration_ms = {};
}

}  // namespace kestrune::agent::completions::response

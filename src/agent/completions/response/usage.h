// Token and cost accounting that responses carry: `Usage` for a whole completion,
// `UpstreamUsage` for what one upstream reported for one assistant message (the
// nine fields of `Usage`, then `cost_multiplier` and `is_byok`), and their parts. The
// kit computes no usage of its own: these records carry what the service sent,
// with no invariant between fields (`total_tokens` is not a sum).
//
// A default-constructed record is the all-zero usage that unary responses take
// when a chunk had none. Pushing adds a later record in place; a sum that leaves
// its type's range (2^64 - 1 for counts and durations, 2^96 for decimals) is an
// error, never a wrapped or clamped number. After a failed push the record is
// partly summed and must be dropped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "decimal/decimal.h"
#include "decimal_readers.h"
#include "serde/record.h"

namespace kestrune::agent::completions::response {

// The error of a merge whose sum does not fit its type.
inline constexpr std::string_view kAdditionOverflowed = "Addition overflowed";

struct CompletionTokensDetails {
  std::optional<uint64_t> accepted_prediction_tokens;
  std::optional<uint64_t> audio_tokens;
  std::optional<uint64_t> reasoning_tokens;
  std::optional<uint64_t> rejected_prediction_tokens;
  static constexpr std::string_view kName = "CompletionTokensDetails";
  static constexpr auto fields() {
    using T = CompletionTokensDetails;
    return std::tuple(serde::field<&T::accepted_prediction_tokens>("accepted_prediction_tokens"),
                      serde::field<&T::audio_tokens>("audio_tokens"),
                      serde::field<&T::reasoning_tokens>("reasoning_tokens"),
                      serde::field<&T::rejected_prediction_tokens>("rejected_prediction_tokens"));
  }
  bool operator==(const CompletionTokensDetails&) const = default;
};

struct PromptTokensDetails {
  std::optional<uint64_t> audio_tokens;
  std::optional<uint64_t> cached_tokens;
  std::optional<uint64_t> cache_write_tokens;
  std::optional<uint64_t> video_tokens;
  static constexpr std::string_view kName = "PromptTokensDetails";
  static constexpr auto fields() {
    using T = PromptTokensDetails;
    return std::tuple(serde::field<&T::audio_tokens>("audio_tokens"),
                      serde::field<&T::cached_tokens>("cached_tokens"),
                      serde::field<&T::cache_write_tokens>("cache_write_tokens"),
                      serde::field<&T::video_tokens>("video_tokens"));
  }
  bool operator==(const PromptTokensDetails&) const = default;
};

struct CostDetails {
  kdecimal::Decimal upstream_inference_cost;
  kdecimal::Decimal upstream_upstream_inference_cost;
  static constexpr std::string_view kName = "CostDetails";
  static constexpr auto fields() {
    using T = CostDetails;
    return std::tuple(
        serde::field<&T::upstream_inference_cost>("upstream_inference_cost"),
        serde::field<&T::upstream_upstream_inference_cost>("upstream_upstream_inference_cost"));
  }
  bool operator==(const CostDetails&) const = default;
};

// Milliseconds per upstream kind; "unknown" and "mock" have no entry.
struct UpstreamDurationMs {
  std::optional<uint64_t> openrouter;
  std::optional<uint64_t> claude_agent_sdk;
  std::optional<uint64_t> codex_sdk;
  std::optional<uint64_t> script;
  static constexpr std::string_view kName = "UpstreamDurationMs";
  static constexpr auto fields() {
    using T = UpstreamDurationMs;
    return std::tuple(serde::field<&T::openrouter>("openrouter"),
                      serde::field<&T::claude_agent_sdk>("claude_agent_sdk"),
                      serde::field<&T::codex_sdk>("codex_sdk"), serde::field<&T::script>("script"));
  }
  bool operator==(const UpstreamDurationMs&) const = default;
};

struct Usage {
  uint64_t completion_tokens = 0;
  uint64_t prompt_tokens = 0;
  uint64_t total_tokens = 0;
  std::optional<CompletionTokensDetails> completion_tokens_details;
  std::optional<PromptTokensDetails> prompt_tokens_details;
  kdecimal::Decimal cost;
  std::optional<CostDetails> cost_details;
  kdecimal::Decimal total_cost;
  UpstreamDurationMs upstream_duration_ms;  // a missing key means every entry absent
  static constexpr std::string_view kName = "Usage";
  static constexpr auto fields() {
    using T = Usage;
    return std::tuple(
        serde::field<&T::completion_tokens>("completion_tokens"),
        serde::field<&T::prompt_tokens>("prompt_tokens"),
        serde::field<&T::total_tokens>("total_tokens"),
        serde::field<&T::completion_tokens_details>("completion_tokens_details"),
        serde::field<&T::prompt_tokens_details>("prompt_tokens_details"),
        serde::field<&T::cost>("cost"), serde::field<&T::cost_details>("cost_details"),
        serde::field<&T::total_cost>("total_cost"),
        serde::field<&T::upstream_duration_ms>("upstream_duration_ms", serde::kDefault));
  }
  bool operator==(const Usage&) const = default;

  // Adds `later` field by field; a part present only in `later` is copied.
  [[nodiscard]] std::optional<std::string> push(const Usage& later);
  // Costs to zero, `cost_details` and every duration absent; counts and token
  // details stay.
  void normalize_for_tests();
};

// Usage::push and Usage::normalize_for_tests serve it unchanged: neither touches
// `cost_multiplier` or `is_byok`, which stay this record's own.
struct UpstreamUsage : Usage {
  kdecimal::Decimal cost_multiplier;
  bool is_byok = false;
  static constexpr std::string_view kName = "UpstreamUsage";
  static constexpr auto fields() {
    using T = UpstreamUsage;
    return std::tuple_cat(Usage::fields(),
                          std::tuple(serde::field<&T::cost_multiplier>("cost_multiplier"),
                                     serde::field<&T::is_byok>("is_byok")));
  }
  bool operator==(const UpstreamUsage&) const = default;
};

}  // namespace kestrune::agent::completions::response

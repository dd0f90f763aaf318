// A streamed piece of one assistant message, as agent completion chunks carry
// it. Pieces with the same `index` fold into one with `push`; the unary
// `AssistantResponse` is made from the folded piece. Read from buffered content
// only (the message union), as a mapping or as a list of its 16 values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "agent/completions/message/assistant_message.h"
#include "agent/completions/message/rich_content.h"
#include "agent/completions/response/finish_reason.h"
#include "agent/completions/response/logprobs.h"
#include "agent/completions/response/usage.h"
#include "serde/record.h"

namespace kestrune::agent::completions::response {

using AssistantRole = serde::OneValue<"AssistantRole", "assistant">;

namespace streaming {

struct AssistantResponseChunk {
  AssistantRole role;
  uint64_t index = 0;
  uint64_t created = 0;
  std::string model;
  std::string upstream_id;
  std::optional<std::string> reasoning;
  std::optional<std::vector<message::AssistantToolCallDelta>> tool_calls;
  std::optional<message::RichContent> content;
  std::optional<std::string> refusal;
  std::optional<FinishReason> finish_reason;  // written as null when absent
  std::optional<Logprobs> logprobs;
  std::optional<std::string> service_tier;
  std::optional<std::string> system_fingerprint;
  std::optional<std::string> provider;
  std::optional<UpstreamUsage> usage;
  std::optional<std::vector<int64_t>> request_message_ids;  // written only when not empty
  static constexpr std::string_view kName = "AssistantResponseChunk";
  static constexpr auto fields() {
    using T = AssistantResponseChunk;
    return std::tuple(
        serde::field<&T::role>("role"), serde::field<&T::index>("index"),
        serde::field<&T::created>("created"), serde::field<&T::model>("model"),
        serde::field<&T::upstream_id>("upstream_id"), serde::field<&T::reasoning>("reasoning"),
        serde::field<&T::tool_calls>("tool_calls"), serde::field<&T::content>("content"),
        serde::field<&T::refusal>("refusal"),
        serde::field<&T::finish_reason>("finish_reason", serde::kWriteNull),
        serde::field<&T::logprobs>("logprobs"), serde::field<&T::service_tier>("service_tier"),
        serde::field<&T::system_fingerprint>("system_fingerprint"),
        serde::field<&T::provider>("provider"), serde::field<&T::usage>("usage"),
        serde::field<&T::request_message_ids>("request_message_ids", serde::kOmitEmpty));
  }
  bool operator==(const AssistantResponseChunk&) const = default;

  // Folds a later piece of the same message in: identity fields stay, texts
  // concatenate, the first finish reason and upstream names win, tool-call
  // deltas fold by their `index`, usage adds up. `later` must be another record.
  [[nodiscard]] std::optional<std::string> push(const AssistantResponseChunk& later);
};

}  // namespace streaming
}  // namespace kestrune::agent::completions::response

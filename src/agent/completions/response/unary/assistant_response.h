// The finished assistant message of a unary agent completion: the folded
// stream piece with finished tool calls, a finish reason and usage always
// present, and no request message IDs. Four absent members are written as
// null (`tool_calls`, `content`, `refusal`, `logprobs`), four left out.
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
#include "agent/completions/response/streaming/assistant_response_chunk.h"
#include "agent/completions/response/usage.h"
#include "serde/record.h"

namespace kestrune::agent::completions::response::unary {

struct AssistantResponse {
  AssistantRole role;
  uint64_t index = 0;
  uint64_t created = 0;
  std::string model;
  std::string upstream_id;
  std::optional<std::string> reasoning;
  std::optional<std::vector<message::AssistantToolCall>> tool_calls;
  std::optional<message::RichContent> content;
  std::optional<std::string> refusal;
  FinishReason finish_reason;
  std::optional<Logprobs> logprobs;
  std::optional<std::string> service_tier;
  std::optional<std::string> system_fingerprint;
  std::optional<std::string> provider;
  UpstreamUsage usage;
  static constexpr std::string_view kName = "AssistantResponse";
  static constexpr auto fields() {
    using T = AssistantResponse;
    return std::tuple(serde::field<&T::role>("role"), serde::field<&T::index>("index"),
                      serde::field<&T::created>("created"), serde::field<&T::model>("model"),
                      serde::field<&T::upstream_id>("upstream_id"),
                      serde::field<&T::reasoning>("reasoning"),
                      serde::field<&T::tool_calls>("tool_calls", serde::kWriteNull),
                      serde::field<&T::content>("content", serde::kWriteNull),
                      serde::field<&T::refusal>("refusal", serde::kWriteNull),
                      serde::field<&T::finish_reason>("finish_reason"),
                      serde::field<&T::logprobs>("logprobs", serde::kWriteNull),
                      serde::field<&T::service_tier>("service_tier"),
                      serde::field<&T::system_fingerprint>("system_fingerprint"),
                      serde::field<&T::provider>("provider"), serde::field<&T::usage>("usage"));
  }
  bool operator==(const AssistantResponse&) const = default;

  // A missing finish reason becomes "error", a missing usage the all-zero one;
  // each delta becomes a finished call (nothing is merged here).
  static AssistantResponse from(streaming::AssistantResponseChunk&& chunk);
  // `upstream_id` and `created` blanked, the usage's volatile parts too.
  void normalize_for_tests();
};

}  // namespace kestrune::agent::completions::response::unary

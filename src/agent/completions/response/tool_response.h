// A tool's answer inside an agent completion, the same record in chunks and in
// unary completions. The tool message's keys stand in the response's own
// mapping, between `index` and `request_message_ids`, so the record reads from
// mappings only. Tool responses are never merged: a later message with the same
// `index` is dropped.
#pragma once

#include <cstdint>
#include <optional>
#include <tuple>
#include <vector>

#include "agent/completions/message/message.h"
#include "serde/record.h"

namespace kestrune::agent::completions::response {

using ToolRole = serde::OneValue<"ToolRole", "tool">;

struct ToolResponse {
  ToolRole role;
  uint64_t index = 0;
  message::ToolMessage tool_message;
  std::optional<std::vector<int64_t>> request_message_ids;  // written only when not empty
  static constexpr std::string_view kName = "ToolResponse";
  static constexpr auto fields() {
    using T = ToolResponse;
    return std::tuple(
        serde::field<&T::role>("role"), serde::field<&T::index>("index"),
        serde::field<&T::tool_message>("tool_message", serde::kFlatten),
        serde::field<&T::request_message_ids>("request_message_ids", serde::kOmitEmpty));
  }
  bool operator==(const ToolResponse&) const = default;
};

}  // namespace kestrune::agent::completions::response

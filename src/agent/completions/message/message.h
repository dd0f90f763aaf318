// Chat messages: the union of the user, assistant and tool roles, tagged by
// `role`. There is no other role. Messages are plain owned values.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "agent/completions/message/assistant_message.h"
#include "agent/completions/message/rich_content.h"

namespace kestrune::agent::completions::message {

struct UserMessage {
  RichContent content;
  static constexpr std::string_view kName = "UserMessage";
  static constexpr auto fields() { return std::tuple(serde::field<&UserMessage::content>("content")); }
  bool operator==(const UserMessage&) const = default;
};

struct ToolResponseMetadata {
  std::optional<uint64_t> notifications;
  static constexpr std::string_view kName = "ToolResponseMetadata";
  static constexpr auto fields() {
    return std::tuple(serde::field<&ToolResponseMetadata::notifications>("notifications"));
  }
  bool operator==(const ToolResponseMetadata&) const = default;
};

struct ToolMessage {
  RichContent content;
  std::string tool_call_id;  // the `id` of the call it answers; may be empty
  std::optional<ToolResponseMetadata> metadata;
  static constexpr std::string_view kName = "ToolMessage";
  static constexpr auto fields() {
    return std::tuple(serde::field<&ToolMessage::content>("content"),
                      serde::field<&ToolMessage::tool_call_id>("tool_call_id"),
                      serde::field<&ToolMessage::metadata>("metadata"));
  }
  bool operator==(const ToolMessage&) const = default;
};

struct Message {
  std::variant<UserMessage, AssistantMessage, ToolMessage> value;
  static constexpr auto union_info() { return serde::tagged<3>("Message", "role", {"user", "assistant", "tool"}); }
  bool operator==(const Message&) const = default;

  // Canonical content; a tool message's id and metadata are left alone.
  void prepare();
};

}  // namespace kestrune::agent::completions::message

// The assistant side of a chat: the message an assistant sent, its finished tool
// calls, and the streamed deltas a tool call is assembled from. After `prepare`
// no field holds an empty text, content or list, and no call has all three of
// `id`, `function.name` and `function.arguments` empty.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "agent/completions/message/rich_content.h"

namespace kestrune::agent::completions::message {

struct AssistantToolCallFunction {
  std::string name;
  std::string arguments;  // kept exactly as received, never parsed
  static constexpr std::string_view kName = "AssistantToolCallFunction";
  static constexpr auto fields() {
    return std::tuple(serde::field<&AssistantToolCallFunction::name>("name"),
                      serde::field<&AssistantToolCallFunction::arguments>("arguments"));
  }
  bool operator==(const AssistantToolCallFunction&) const = default;
};

// The fields after the "function" tag of a tool call.
struct FunctionToolCall {
  std::string id;
  AssistantToolCallFunction function;
  static constexpr std::string_view kName = "AssistantToolCall::Function";
  static constexpr bool kVariant = true;
  static constexpr auto fields() {
    return std::tuple(serde::field<&FunctionToolCall::id>("id"), serde::field<&FunctionToolCall::function>("function"));
  }
  bool operator==(const FunctionToolCall&) const = default;
};

struct AssistantToolCall {
  std::variant<FunctionToolCall> value;
  static constexpr auto union_info() { return serde::tagged<1>("AssistantToolCall", "type", {"function"}); }
  bool operator==(const AssistantToolCall&) const = default;

  FunctionToolCall& function_call() { return std::get<FunctionToolCall>(value); }
  const FunctionToolCall& function_call() const { return std::get<FunctionToolCall>(value); }
};

using AssistantToolCallType = serde::OneValue<"AssistantToolCallType", "function">;

struct AssistantToolCallFunctionDelta {
  std::optional<std::string> name;
  std::optional<std::string> arguments;
  static constexpr std::string_view kName = "AssistantToolCallFunctionDelta";
  static constexpr auto fields() {
    return std::tuple(serde::field<&AssistantToolCallFunctionDelta::name>("name"),
                      serde::field<&AssistantToolCallFunctionDelta::arguments>("arguments"));
  }
  bool operator==(const AssistantToolCallFunctionDelta&) const = default;

  // The first name stays; argument fragments concatenate in push order.
  void push(const AssistantToolCallFunctionDelta& later);
};

struct AssistantToolCallDelta {
  uint64_t index = 0;
  std::optional<AssistantToolCallType> type;
  std::optional<std::string> id;
  std::optional<AssistantToolCallFunctionDelta> function;
  static constexpr std::string_view kName = "AssistantToolCallDelta";
  static constexpr auto fields() {
    return std::tuple(serde::field<&AssistantToolCallDelta::index>("index"),
                      serde::field<&AssistantToolCallDelta::type>("type"),
                      serde::field<&AssistantToolCallDelta::id>("id"),
                      serde::field<&AssistantToolCallDelta::function>("function"));
  }
  bool operator==(const AssistantToolCallDelta&) const = default;

  // Folds a later delta of the same index in; the caller matches the indexes.
  void push(const AssistantToolCallDelta& later);
  // The finished call: absent texts become empty, `index` and `type` are dropped.
  AssistantToolCall into_tool_call() &&;
};

struct AssistantMessage {
  std::optional<RichContent> content;
  std::optional<std::string> refusal;
  std::optional<std::vector<AssistantToolCall>> tool_calls;
  std::optional<std::string> reasoning;
  static constexpr std::string_view kName = "AssistantMessage";
  static constexpr auto fields() {
    return std::tuple(serde::field<&AssistantMessage::content>("content"),
                      serde::field<&AssistantMessage::refusal>("refusal"),
                      serde::field<&AssistantMessage::tool_calls>("tool_calls"),
                      serde::field<&AssistantMessage::reasoning>("reasoning"));
  }
  bool operator==(const AssistantMessage&) const = default;

  // In place and idempotent; never trims a text.
  void prepare();
};

}  // namespace kestrune::agent::completions::message

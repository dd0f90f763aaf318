// Message templates: chat messages whose every field may be an expression,
// evaluated when the vector completion task that carries them is compiled.
//
// Each template mirrors its plain record field for field (same keys, same
// order, same tags), so the generated readers give the positional forms and
// the missing-field order for free. An assistant template's keys may all be
// missing: a missing key is the literal absent value, like an explicit null;
// only a literal absent makes an output field absent, never an expression.
// A tool message template has no `metadata`. Compiling normalises nothing.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "agent/completions/message/message.h"
#include "agent/completions/message/rich_content_expression.h"

namespace kestrune::agent::completions::message {

struct AssistantToolCallFunctionExpression {
  WithExpression<std::string> name;
  WithExpression<std::string> arguments;
  static constexpr std::string_view kName = "AssistantToolCallFunctionExpression";
  static constexpr auto fields() {
    return std::tuple(serde::field<&AssistantToolCallFunctionExpression::name>("name"),
                      serde::field<&AssistantToolCallFunctionExpression::arguments>("arguments"));
  }
  bool operator==(const AssistantToolCallFunctionExpression&) const = default;

  functions::expression::Result<AssistantToolCallFunction> compile(
      const functions::expression::Params& params) &&;
  static AssistantToolCallFunctionExpression from(AssistantToolCallFunction function);
};

struct FunctionToolCallExpression {
  WithExpression<std::string> id;
  WithExpression<AssistantToolCallFunctionExpression> function;
  static constexpr std::string_view kName = "AssistantToolCallExpression::Function";
  static constexpr bool kVariant = true;
  static constexpr auto fields() {
    return std::tuple(serde::field<&FunctionToolCallExpression::id>("id"),
                      serde::field<&FunctionToolCallExpression::function>("function"));
  }
  bool operator==(const FunctionToolCallExpression&) const = default;
};

struct AssistantToolCallExpression {
  std::variant<FunctionToolCallExpression> value;
  static constexpr auto union_info() {
    return serde::tagged<1>("AssistantToolCallExpression", "type", {"function"});
  }
  bool operator==(const AssistantToolCallExpression&) const = default;

  functions::expression::Result<AssistantToolCall> compile(
      const functions::expression::Params& params) &&;
  static AssistantToolCallExpression from(AssistantToolCall call);
};

using AssistantToolCallExpressions = std::vector<WithExpression<AssistantToolCallExpression>>;

struct UserMessageExpression {
  WithExpression<RichContentExpression> content;
  static constexpr std::string_view kName = "UserMessageExpression";
  static constexpr auto fields() {
    return std::tuple(serde::field<&UserMessageExpression::content>("content"));
  }
  bool operator==(const UserMessageExpression&) const = default;
};

struct AssistantMessageExpression {
  template <class T>
  static WithExpression<std::optional<T>> absent() {
    return WithExpression<std::optional<T>>::literal(std::nullopt);
  }
  WithExpression<std::optional<RichContentExpression>> content = absent<RichContentExpression>();
  WithExpression<std::optional<std::string>> refusal = absent<std::string>();
  WithExpression<std::optional<AssistantToolCallExpressions>> tool_calls =
      absent<AssistantToolCallExpressions>();
  WithExpression<std::optional<std::string>> reasoning = absent<std::string>();
  static constexpr std::string_view kName = "AssistantMessageExpression";
  static constexpr auto fields() {
    using T = AssistantMessageExpression;
    return std::tuple(serde::field<&T::content>("content", serde::kDefault),
                      serde::field<&T::refusal>("refusal", serde::kDefault),
                      serde::field<&T::tool_calls>("tool_calls", serde::kDefault),
                      serde::field<&T::reasoning>("reasoning", serde::kDefault));
  }
  bool operator==(const AssistantMessageExpression&) const = default;

  functions::expression::Result<AssistantMessage> compile(
      const functions::expression::Params& params) &&;
};

struct ToolMessageExpression {
  WithExpression<RichContentExpression> content;
  WithExpression<std::string> tool_call_id;
  static constexpr std::string_view kName = "ToolMessageExpression";
  static constexpr auto fields() {
    return std::tuple(serde::field<&ToolMessageExpression::content>("content"),
                      serde::field<&ToolMessageExpression::tool_call_id>("tool_call_id"));
  }
  bool operator==(const ToolMessageExpression&) const = default;

  functions::expression::Result<ToolMessage> compile(
      const functions::expression::Params& params) &&;
};

struct MessageExpression {
  std::variant<UserMessageExpression, AssistantMessageExpression, ToolMessageExpression> value;
  static constexpr auto union_info() {
    return serde::tagged<3>("MessageExpression", "role", {"user", "assistant", "tool"});
  }
  bool operator==(const MessageExpression&) const = default;

  // The message of the same role, every field evaluated in declaration order;
  // consumes the template.
  functions::expression::Result<Message> compile(const functions::expression::Params& params) &&;
};

}  // namespace kestrune::agent::completions::message

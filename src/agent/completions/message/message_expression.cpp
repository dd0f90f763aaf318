// Compiling message templates into plain messages.
#include "agent/completions/message/message_expression.h"

#include "functions/expression/compile.h"
#include "functions/expression/starlark/templates.h"

namespace kestrune::agent::completions::message {

namespace fx = functions::expression;

// Evaluates `name` before `arguments`. The first failing field's error is returned at once, so
// `arguments` is never evaluated after `name` fails.
fx::Result<AssistantToolCallFunction> AssistantToolCallFunctionExpression::compile(
    const fx::Params& params) && {
  fx::Result<std::string> name_ = fx::compile_one(std::move(name), params);
  if (!name_) return std::move(name_).error();
  fx::Result<std::string> arguments_ = fx::compile_one(std::move(arguments), params);
  if (!arguments_) return std::move(arguments_).error();
  return AssistantToolCallFunction{std::move(name_).value(), std::move(arguments_).value()};
}

// The variant has one alternative, so this `std::get` always finds it. Evaluating `function`
// yields a function template rather than a plain function, because an expression there may produce
// the whole object. That template's own fields are then compiled in a second step, and `id` is
// evaluated before either.
fx::Result<AssistantToolCall> AssistantToolCallExpression::compile(const fx::Params& params) && {
  auto& call = std::get<FunctionToolCallExpression>(value);
  fx::Result<std::string> id = fx::compile_one(std::move(call.id), params);
  if (!id) return std::move(id).error();
  fx::Result<AssistantToolCallFunctionExpression> function =
      fx::compile_one(std::move(call.function), params);
  if (!function) return std::move(function).error();
  fx::Result<AssistantToolCallFunction> compiled = std::move(function).value().compile(params);
  if (!compiled) return std::move(compiled).error();
  return AssistantToolCall{FunctionToolCall{std::move(id).value(), std::move(compiled).value()}};
}

// Wraps each plain text as a literal, with no expression, so a plain call can be placed where a
// template is expected.
AssistantToolCallFunctionExpression AssistantToolCallFunctionExpression::from(
    AssistantToolCallFunction function) {
  return {WithExpression<std::string>::literal(std::move(function.name)),
          WithExpression<std::string>::literal(std::move(function.arguments))};
}

// Moves the id and the function out of `call`, which leaves the caller's copy moved-from.
AssistantToolCallExpression AssistantToolCallExpression::from(AssistantToolCall call) {
  FunctionToolCall& plain = call.function_call();
  return {FunctionToolCallExpression{
      WithExpression<std::string>::literal(std::move(plain.id)),
      WithExpression<AssistantToolCallFunctionExpression>::literal(
          AssistantToolCallFunctionExpression::from(std::move(plain.function)))}};
}

namespace {

// The two-step pattern for content shared by user and tool messages. The field first evaluates to
// a content template, and that template's own parts are then compiled.
fx::Result<RichContent> compile_content(WithExpression<RichContentExpression> field,
                                        const fx::Params& params) {
  fx::Result<RichContentExpression> content = fx::compile_one(std::move(field), params);
  if (!content) return std::move(content).error();
  return std::move(content).value().compile(params);
}

}  // namespace

// Fields are evaluated in declaration order: content, refusal, tool_calls, reasoning. The first
// error returns at once and discards the partly filled `out`.
fx::Result<AssistantMessage> AssistantMessageExpression::compile(const fx::Params& params) && {
  AssistantMessage out;
  fx::Result<std::optional<RichContentExpression>> content_ =
      fx::compile_one(std::move(content), params);
  if (!content_) return std::move(content_).error();
  // Only a present content template is compiled. An absent one leaves `out.content` as
  // default-constructed.
  if (content_.value()) {
    fx::Result<RichContent> compiled = std::move(*content_.value()).compile(params);
    if (!compiled) return std::move(compiled).error();
    out.content = std::move(compiled).value();
  }
  fx::Result<std::optional<std::string>> refusal_ = fx::compile_one(std::move(refusal), params);
  if (!refusal_) return std::move(refusal_).error();
  out.refusal = std::move(refusal_).value();
  fx::Result<std::optional<AssistantToolCallExpressions>> tool_calls_ =
      fx::compile_one(std::move(tool_calls), params);
  if (!tool_calls_) return std::move(tool_calls_).error();
  if (tool_calls_.value()) {
    // Emplaced before the elements are compiled, so they have a vector to fill. A present but
    // empty list, such as `"tool_calls": []`, stays present and empty instead of becoming absent.
    out.tool_calls.emplace();
    if (fx::Status s =
            fx::compile_elements(std::move(*tool_calls_.value()), params, *out.tool_calls))
      return std::move(*s);
  }
  fx::Result<std::optional<std::string>> reasoning_ = fx::compile_one(std::move(reasoning), params);
  if (!reasoning_) return std::move(reasoning_).error();
  out.reasoning = std::move(reasoning_).value();
  return out;
}

// Content is compiled before `tool_call_id`. The third member of the result is always empty
// because the template has no field for it.
fx::Result<ToolMessage> ToolMessageExpression::compile(const fx::Params& params) && {
  fx::Result<RichContent> content_ = compile_content(std::move(content), params);
  if (!content_) return std::move(content_).error();
  fx::Result<std::string> id = fx::compile_one(std::move(tool_call_id), params);
  if (!id) return std::move(id).error();
  return ToolMessage{std::move(content_).value(), std::move(id).value(), std::nullopt};
}

// A user template has no `compile` of its own, so it is handled here through `compile_content`.
// The other roles call their own `compile` on the alternative, which is moved out of `value`.
fx::Result<Message> MessageExpression::compile(const fx::Params& params) && {
  return std::visit(
      [&](auto& t) -> fx::Result<Message> {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, UserMessageExpression>) {
          fx::Result<RichContent> content = compile_content(std::move(t.content), params);
          if (!content) return std::move(content).error();
          return Message{UserMessage{std::move(content).value()}};
        } else {
          auto message = std::move(t).compile(params);
          if (!message) return std::move(message).error();
          return Message{std::move(message).value()};
        }
      },
      value);
}

}  // namespace kestrune::agent::completions::message

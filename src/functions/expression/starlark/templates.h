// Starlark values read back as message and content templates.
//
// Every template read here is all-literal: a Starlark dict shaped like an
// expression is never one. Parts and tool calls are read by the plain records'
// readers and then wrapped as literals, so they share those readers' tests and
// texts. Content is a string or a list of part dicts. A message's role picks
// the template, whose reader walks the whole dict, "role" entry included: the
// user and assistant readers visit every entry, the tool reader stops once both
// of its fields hold a value. The assistant reader reads None and a missing key
// alike, as the absent value. Include this wherever a template type is the
// target of an evaluation.
#pragma once

#include "agent/completions/message/message_expression.h"
#include "functions/expression/starlark/convert.h"

namespace kestrune::functions::expression::starlark {

namespace msg = agent::completions::message;

template <>
struct StarlarkUnionRules<msg::MessageExpression> {
  static constexpr bool kVariantReadsDict = true;
};

template <>
struct StarlarkRecordRules<msg::ToolMessageExpression> {
  static constexpr std::string_view kName = "ToolMessageExpression";
  static constexpr bool kStopWhenComplete = true;
  static constexpr std::array<std::string_view, 0> kEmptyWhenMissing{};
};

template <>
struct FromStarlark<msg::MessageExpression> {
  static Status read(sl::Value v, msg::MessageExpression& out, ReadContext& cx);
};

template <>
struct FromStarlark<msg::RichContentExpression> {
  static Status read(sl::Value v, msg::RichContentExpression& out, ReadContext& cx);
};

template <>
struct FromStarlark<msg::RichContentPartExpression> {
  static Status read(sl::Value v, msg::RichContentPartExpression& out, ReadContext& cx);
};

template <>
struct FromStarlark<msg::AssistantToolCallExpression> {
  static Status read(sl::Value v, msg::AssistantToolCallExpression& out, ReadContext& cx);
};

template <>
struct FromStarlark<msg::AssistantToolCallFunctionExpression> {
  static Status read(sl::Value v, msg::AssistantToolCallFunctionExpression& out, ReadContext& cx);
};

}  // namespace kestrune::functions::expression::starlark

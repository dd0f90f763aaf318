// The template readers whose walks are fixed one by one; the message records
// themselves go through the generated record readers.
#include "functions/expression/starlark/templates.h"

namespace kestrune::functions::expression::starlark {

Status FromStarlark<msg::MessageExpression>::read(sl::Value v, msg::MessageExpression& out, ReadContext& cx) {
  return detail::read_internal(v, out, cx);
}

Status FromStarlark<msg::RichContentExpression>::read(sl::Value v, msg::RichContentExpression& out,
                                                      ReadContext& cx) {
  if (detail::is_str(v)) {
    out.value.emplace<std::string>(sl::sv(v));
    return std::nullopt;
  }
  return from_starlark(v, out.value.emplace<msg::RichContentPartExpressions>(), cx);
}

Status FromStarlark<msg::RichContentPartExpression>::read(sl::Value v, msg::RichContentPartExpression& out,
                                                          ReadContext& cx) {
  msg::RichContentPart part;
  if (Status s = from_starlark(v, part, cx)) return s;
  out = msg::RichContentPartExpression::from(std::move(part));
  return std::nullopt;
}

Status FromStarlark<msg::AssistantToolCallExpression>::read(sl::Value v, msg::AssistantToolCallExpression& out,
                                                            ReadContext& cx) {
  msg::AssistantToolCall call;
  if (Status s = from_starlark(v, call, cx)) return s;
  out = msg::AssistantToolCallExpression::from(std::move(call));
  return std::nullopt;
}

Status FromStarlark<msg::AssistantToolCallFunctionExpression>::read(
    sl::Value v, msg::AssistantToolCallFunctionExpression& out, ReadContext& cx) {
  msg::AssistantToolCallFunction function;
  if (Status s = from_starlark(v, function, cx)) return s;
  out.name = WithExpression<std::string>::literal(std::move(function.name));
  out.arguments = WithExpression<std::string>::literal(std::move(function.arguments));
  return std::nullopt;
}

}  // namespace kestrune::functions::expression::starlark

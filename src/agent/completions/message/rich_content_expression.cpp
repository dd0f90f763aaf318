// Compiling content templates, and plain content back into templates.
#include "agent/completions/message/rich_content_expression.h"

#include "functions/expression/compile.h"
#include "functions/expression/starlark/templates.h"

namespace kestrune::agent::completions::message {

namespace fx = functions::expression;

// Visits only the alternative at `value.index()`, evaluates its payload and emplaces the plain
// part at that same index. The lambda cannot return a result, so a failed payload is kept in
// `error`. The partly built `out` is then dropped in favour of that error.
fx::Result<RichContentPart> RichContentPartExpression::compile(const fx::Params& params) && {
  RichContentPart out;
  std::optional<fx::ExpressionError> error;
  serde::visit_alternative<decltype(value)>(value.index(), [&](auto i) {
    auto& part = std::get<i.value>(value);
    // The payload is moved out, so the template is consumed, as the `&&` qualifier requires.
    auto payload = fx::compile_one(std::move(part.payload), params);
    if (!payload) {
      error = std::move(payload).error();
      return;
    }
    using Plain = typename std::decay_t<decltype(part)>::PlainPart;
    // `emplace<i>` builds `RichContentPart`'s alternative at position i from `PlainPart`. It
    // compiles only while both variant lists keep the same order.
    out.value.template emplace<i.value>(Plain{std::move(payload).value()});
  });
  if (error) return std::move(*error);
  return out;
}

// The inverse of `compile`: each plain part becomes the same-index expression part whose payload
// is a literal.
RichContentPartExpression RichContentPartExpression::from(RichContentPart part) {
  RichContentPartExpression out;
  serde::visit_alternative<decltype(part.value)>(part.value.index(), [&](auto i) {
    auto& plain = std::get<i.value>(part.value);
    // Each plain part record has exactly one member, its payload.
    auto& [payload] = plain;
    using Payload = std::decay_t<decltype(payload)>;
    out.value.template emplace<i.value>().payload =
        WithExpression<Payload>::literal(std::move(payload));
  });
  return out;
}

fx::Result<RichContent> RichContentExpression::compile(const fx::Params& params) && {
  // Plain text needs no evaluation and passes through unchanged.
  if (auto* text = std::get_if<std::string>(&value)) return RichContent{std::move(*text)};
  RichContentParts parts;
  // A set status holds the first element's error and is returned as is. Otherwise `parts` holds
  // every element's results spliced in order.
  if (fx::Status s = fx::compile_elements(std::move(std::get<RichContentPartExpressions>(value)),
                                          params, parts))
    return std::move(*s);
  return RichContent{std::move(parts)};
}

RichContentExpression RichContentExpression::from(RichContent content) {
  // Text maps to text; only part lists are wrapped element by element.
  if (auto* text = std::get_if<std::string>(&content.value)) return {std::move(*text)};
  RichContentPartExpressions elements;
  auto& parts = std::get<RichContentParts>(content.value);
  elements.reserve(parts.size());
  // Each part is moved into a literal element, so `content` is left with moved-from parts.
  for (RichContentPart& part : parts) {
    elements.push_back(WithExpression<RichContentPartExpression>::literal(
        RichContentPartExpression::from(std::move(part))));
  }
  return {std::move(elements)};
}

}  // namespace kestrune::agent::completions::message

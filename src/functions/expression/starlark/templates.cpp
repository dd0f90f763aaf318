// The template readers whose walks are fixed one by one; the message records
// themselves go through the generated record readers.
#include "functions/expression/starlark/templates.h"

namespace kestrune::functions::expression::starlark {

// Message reading uses the shared internal reader, under the union and record rules specialised in
// the header.
Status FromStarlark<msg::MessageExpression>::read(sl::Value v, msg::MessageExpression& out,
                                                  ReadContext& cx) {
  return detail::read_internal(v, out, cx);
}

Status FromStarlark<msg::RichContentExpression>::read(sl::Value v, msg::RichContentExpression& out,
                                                      ReadContext& cx) {
  // A string becomes the text alternative only after the UTF-8 check; on failure `out` is left as
  // it was.
  if (detail::is_str(v)) {
    if (Status s = check_utf8(sl::sv(v))) return s;
    out.value.emplace<std::string>(sl::sv(v));
    return std::nullopt;
  }
  // Any other value goes to the parts-list reader. emplace first resets `out.value` to an empty
  // parts list, so a failed read leaves that alternative in place.
  return from_starlark(v, out.value.emplace<msg::RichContentPartExpressions>(), cx);
}

namespace {

// The plain record's reader, its result wrapped as an all-literal template.
template <class Plain, class Template>
Status read_literal(sl::Value v, Template& out, ReadContext& cx) {
  // The plain record is read first, so an error names the plain record (e.g. "RichContentPart:
  // expected dict"), and `out` is assigned only when the read succeeds.
  Plain plain;
  if (Status s = from_starlark(v, plain, cx)) return s;
  out = Template::from(std::move(plain));
  return std::nullopt;
}

}  // namespace

Status FromStarlark<msg::RichContentPartExpression>::read(sl::Value v,
                                                          msg::RichContentPartExpression& out,
                                                          ReadContext& cx) {
  return read_literal<msg::RichContentPart>(v, out, cx);
}

Status FromStarlark<msg::AssistantToolCallExpression>::read(sl::Value v,
                                                            msg::AssistantToolCallExpression& out,
                                                            ReadContext& cx) {
  // The plain reader's normalising carries through here: a test shows type 'x' written back as
  // "function" and a missing id as "".
  return read_literal<msg::AssistantToolCall>(v, out, cx);
}

Status FromStarlark<msg::AssistantToolCallFunctionExpression>::read(
    sl::Value v, msg::AssistantToolCallFunctionExpression& out, ReadContext& cx) {
  return read_literal<msg::AssistantToolCallFunction>(v, out, cx);
}

}  // namespace kestrune::functions::expression::starlark

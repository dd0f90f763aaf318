// Reading message and content templates from JSON: what reads, in what shape,
// and the exact text of each malformed template (callers hide these behind
// their own union's text, so only here are they seen).
#include "agent/completions/message/message_expression.h"

#include <gtest/gtest.h>

#include "functions/expression/test_support.h"

namespace kestrune::agent::completions::message {
namespace {

using functions::expression::testing::json;

// "ok <compact JSON of what was read>" or the reading error.
template <class T>
std::string read(std::string_view text) {
  // Value-initialised before reading. For an assistant template this starts every field at the
  // literal absent value, so keys missing from the input stay absent.
  T out{};
  serde::ReadState st;
  // On failure the reader's exact error text is returned, so each case can compare the full
  // message.
  if (!serde::read_value(json(text), out, st)) return st.error;
  // A successful read is written back as compact JSON under the `ok ` prefix. The case therefore
  // checks the shape that was read: a positional `["user", "hi"]` comes back keyed as
  // `{"role":"user","content":"hi"}`.
  return "ok " + serde::to_json(out);
}

// One table mixes readers of different types, because each case carries its own function pointer.
struct Case {
  std::string (*reader)(std::string_view);
  const char* text;
  const char* expected;
};

// Each constant is a pointer to one instantiation of `read`, which lets cases name the type being
// read without repeating the template.
constexpr auto kMessage = read<MessageExpression>;
constexpr auto kToolCall = read<AssistantToolCallExpression>;
constexpr auto kFunction = read<AssistantToolCallFunctionExpression>;
constexpr auto kContent = read<RichContentExpression>;
constexpr auto kPart = read<RichContentPartExpression>;
// Reads a bare expression-or-literal field, so the rules for an expression object are checked
// outside any enclosing struct.
constexpr auto kField = read<WithExpression<RichContentExpression>>;

// All four assistant keys are written back as null, which is how the literal absent value appears.
// Missing keys, explicit nulls and a bare `["assistant"]` must all produce it.
constexpr const char* kAbsentAssistant =
    R"(ok {"role":"assistant","content":null,"refusal":null,"tool_calls":null,"reasoning":null})";

// Positional arrays put the tag first, and length errors count only the elements after it.
// `["user"]` has 0 of the 1 field it needs, and `["assistant"` plus five nulls has 5 where 4 are
// expected. Too few elements name the struct, while too many report "expected N elements in
// sequence". An integer tag is a variant index: 0 reads as `user`, the first of three, and 3 is
// out of range. Role names are case-sensitive. Unknown keys such as `metadata` or `name` are
// dropped without error, but a misspelt `Content` leaves `content` missing.
TEST(MessageExpression, ReadsAndFailsWithItsTexts) {
  const Case cases[] = {
      {kMessage, R"({"role": "assistant"})", kAbsentAssistant},
      {kMessage,
       R"({"role": "assistant", "content": null, "refusal": null, "tool_calls": null, "reasoning": null})",
       kAbsentAssistant},
      {kMessage, R"(["assistant"])", kAbsentAssistant},
      {kMessage, R"(["assistant", "c", null])",
       R"(ok {"role":"assistant","content":"c","refusal":null,"tool_calls":null,"reasoning":null})"},
      {kMessage, R"({"role": "assistant", "tool_calls": []})",
       R"(ok {"role":"assistant","content":null,"refusal":null,"tool_calls":[],"reasoning":null})"},
      {kMessage, R"({"role": "assistant", "refusal": {"$jmespath": "x"}})",
       R"(ok {"role":"assistant","content":null,"refusal":{"$jmespath":"x"},"tool_calls":null,"reasoning":null})"},
      {kMessage, R"({"role": "user"})", "missing field `content`"},
      {kMessage, R"({"role": "tool", "content": "x"})", "missing field `tool_call_id`"},
      {kMessage, R"({"role": "tool"})", "missing field `content`"},
      {kMessage, R"({"content": "x"})", "missing field `role`"},
      {kMessage, R"({"role": "system", "content": "x"})",
       "unknown variant `system`, expected one of `user`, `assistant`, `tool`"},
      {kMessage, R"({"role": "User", "content": "x"})",
       "unknown variant `User`, expected one of `user`, `assistant`, `tool`"},
      {kMessage, R"({"role": "user", "Content": "x"})", "missing field `content`"},
      {kMessage,
       R"({"role": "tool", "content": "x", "tool_call_id": "c1", "metadata": {"notifications": 3}})",
       R"(ok {"role":"tool","content":"x","tool_call_id":"c1"})"},
      {kMessage, R"({"role": "user", "content": "hi", "name": "x"})",
       R"(ok {"role":"user","content":"hi"})"},
      {kMessage, R"(["user", "hi"])", R"(ok {"role":"user","content":"hi"})"},
      {kMessage, R"(["tool", "result", "c1"])",
       R"(ok {"role":"tool","content":"result","tool_call_id":"c1"})"},
      {kMessage, R"(["user"])",
       "invalid length 0, expected struct UserMessageExpression with 1 element"},
      {kMessage, R"(["tool", "r"])",
       "invalid length 1, expected struct ToolMessageExpression with 2 elements"},
      {kMessage, R"(["user", "a", "b"])", "invalid length 2, expected 1 element in sequence"},
      {kMessage, R"(["assistant", null, null, null, null, null])",
       "invalid length 5, expected 4 elements in sequence"},
      {kMessage, R"([])", "missing field `role`"},
      {kMessage, R"({"role": 0, "content": "hi"})", R"(ok {"role":"user","content":"hi"})"},
      {kMessage, R"({"role": 3, "content": "hi"})",
       "invalid value: integer `3`, expected variant index 0 <= i < 3"},
      {kMessage, R"({"role": true})", "invalid type: boolean `true`, expected variant identifier"},
      {kMessage, R"("user")",
       R"(invalid type: string "user", expected internally tagged enum MessageExpression)"},
      {kMessage, R"({"role": "user", "content": 5})",
       "data did not match any variant of untagged enum WithExpression"},
      {kToolCall, R"({"id": "c1", "function": {"name": "f", "arguments": "{}"}})",
       "missing field `type`"},
      {kToolCall, R"({"type": "code", "id": "c1"})", "unknown variant `code`, expected `function`"},
      {kToolCall, R"({"type": 1})",
       "invalid value: integer `1`, expected variant index 0 <= i < 1"},
      {kToolCall, R"({"type": "function"})", "missing field `id`"},
      {kToolCall, R"({"type": "function", "id": "c1"})", "missing field `function`"},
      {kToolCall, R"(["function", "c1"])",
       "invalid length 1, expected struct variant AssistantToolCallExpression::Function with 2 "
       "elements"},
      {kToolCall, R"(7)",
       "invalid type: integer `7`, expected internally tagged enum AssistantToolCallExpression"},
      {kToolCall, R"({"type": "function", "id": "c1", "function": "f"})",
       "data did not match any variant of untagged enum WithExpression"},
      {kToolCall, R"({"type": "function", "id": "c1", "function": {"$starlark": "f"}})",
       R"(ok {"type":"function","id":"c1","function":{"$starlark":"f"}})"},
      {kToolCall, R"([0, {"$jmespath": "i"}, ["f", "{}"]])",
       R"(ok {"type":"function","id":{"$jmespath":"i"},"function":{"name":"f","arguments":"{}"}})"},
      {kFunction, R"({"name": "f"})", "missing field `arguments`"},
      {kFunction, R"({})", "missing field `name`"},
      {kFunction, R"(["f"])",
       "invalid length 1, expected struct AssistantToolCallFunctionExpression with 2 elements"},
      {kFunction, R"("f")",
       R"(invalid type: string "f", expected struct AssistantToolCallFunctionExpression)"},
      {kMessage,
       R"({"role": "assistant", "tool_calls": [{"type": "function", "id": "c1", "function": {"name": "f",
           "arguments": "{}"}}, {"$jmespath": "input"}]})",
       R"(ok {"role":"assistant","content":null,"refusal":null,"tool_calls":[{"type":"function","id":"c1",)"
       R"("function":{"name":"f","arguments":"{}"}},{"$jmespath":"input"}],"reasoning":null})"},
  };
  // Streaming the input text into each check names the failing case. `EXPECT_EQ` lets the loop go
  // on, so one run reports every mismatch.
  for (const Case& c : cases) EXPECT_EQ(c.reader(c.text), c.expected) << c.text;
}

// Content must be a string or a list. A lone part object, null, or a list holding a bare string
// matches neither, so it fails as an untagged enum. In a list, an object whose only key is
// `$jmespath` reads as an expression. An object with a `type` reads as a part, and its stray
// `$jmespath` key is dropped. The text `"$jmespath"` on its own is plain text. Part type indices
// run 0 to 5, so 6 and 300 are both out of range. A positional detail `["u", "low"]` reads as url
// and detail, but a third element fails. A `kField` object with `$jmespath` plus any other key is
// rejected, while `$jmespath` alone is accepted.
TEST(RichContentExpression, ReadsAndFailsWithItsTexts) {
  const Case cases[] = {
      {kContent, R"("")", R"(ok "")"},
      {kContent, R"([])", "ok []"},
      {kContent, R"({"type": "text", "text": "hi"})",
       "data did not match any variant of untagged enum RichContentExpression"},
      {kContent, R"(null)",
       "data did not match any variant of untagged enum RichContentExpression"},
      {kContent, R"(["hello"])",
       "data did not match any variant of untagged enum RichContentExpression"},
      {kContent,
       R"([{"type": "text", "text": "a"}, {"type": "text", "text": "b"}, {"type": "text"}])",
       "data did not match any variant of untagged enum RichContentExpression"},
      {kContent, R"([{"$jmespath": "input"}, {"type": "text", "text": "a", "$jmespath": "input"}])",
       R"(ok [{"$jmespath":"input"},{"type":"text","text":"a"}])"},
      {kPart, R"({"type": "text", "text": "hi", "cache": true})",
       R"(ok {"type":"text","text":"hi"})"},
      {kPart, R"({"type": "Text", "text": "hi"})",
       "unknown variant `Text`, expected one of `text`, `image_url`, `input_audio`, `input_video`, "
       "`video_url`, "
       "`file`"},
      {kPart, R"({"type": "input_video", "video_url": {"url": "v"}})",
       R"(ok {"type":"input_video","video_url":{"url":"v"}})"},
      {kPart, R"({"type": "input_video", "input_video": {"url": "v"}})",
       "missing field `video_url`"},
      {kPart, R"({"type": "text", "text": {"$jmespath": "input"}})",
       R"(ok {"type":"text","text":{"$jmespath":"input"}})"},
      {kPart, R"({"type": "text", "text": "$jmespath"})",
       R"(ok {"type":"text","text":"$jmespath"})"},
      {kPart, R"({"type": "text", "text": null})",
       "data did not match any variant of untagged enum WithExpression"},
      {kPart, R"({"type": "text", "text": {"$special": "nothing"}})",
       "data did not match any variant of untagged enum WithExpression"},
      {kPart, R"({"type": "file", "file": {"$jmespath": "input"}})",
       R"(ok {"type":"file","file":{"$jmespath":"input"}})"},
      {kPart, R"({"type": "file", "file": {}})", R"(ok {"type":"file","file":{}})"},
      {kPart, R"({"type": 0, "text": "hi"})", R"(ok {"type":"text","text":"hi"})"},
      {kPart, R"(["text", "hi"])", R"(ok {"type":"text","text":"hi"})"},
      {kPart, R"(["text"])",
       "invalid length 0, expected struct variant RichContentPartExpression::Text with 1 element"},
      {kPart, R"(["input_video"])",
       "invalid length 0, expected struct variant RichContentPartExpression::InputVideo with 1 "
       "element"},
      {kPart, R"(["text", "a", "b"])", "invalid length 2, expected 1 element in sequence"},
      {kPart, R"([])", "missing field `type`"},
      {kPart, R"({"text": "a"})", "missing field `type`"},
      {kPart, R"({"type": 6})", "invalid value: integer `6`, expected variant index 0 <= i < 6"},
      {kPart, R"({"type": 300})",
       "invalid value: integer `300`, expected variant index 0 <= i < 6"},
      {kPart, R"({"type": null})", "invalid type: unit value, expected variant identifier"},
      {kPart, R"("text")",
       R"(invalid type: string "text", expected internally tagged enum RichContentPartExpression)"},
      {kPart, R"({"type": "image_url", "image_url": {"url": "u", "detail": "auto"}})",
       R"(ok {"type":"image_url","image_url":{"url":"u","detail":"auto"}})"},
      {kPart, R"({"type": "image_url", "image_url": ["u", "low"]})",
       R"(ok {"type":"image_url","image_url":{"url":"u","detail":"low"}})"},
      {kPart, R"({"type": "image_url", "image_url": ["u", "low", 1]})",
       "data did not match any variant of untagged enum WithExpression"},
      {kField, R"({"$jmespath": "a", "b": 1})",
       "data did not match any variant of untagged enum WithExpression"},
      {kField, R"({"$jmespath": "a"})", R"(ok {"$jmespath":"a"})"},
  };
  // Same check as the message table: each mismatch is reported with its input text, and the loop
  // continues through all cases.
  for (const Case& c : cases) EXPECT_EQ(c.reader(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace kestrune::agent::completions::message

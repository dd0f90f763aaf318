// The template readers alone, on a module's value: the list readers keep None
// elements (the evaluation's own None rule is not applied here), so their
// texts show only in this table.
#include "functions/expression/starlark/templates.h"

#include <gtest/gtest.h>

#include "functions/expression/starlark/eval.h"
#include "functions/expression/test_support.h"
#include "functions/task.h"

namespace kestrune::functions::expression::starlark {
namespace {

// The reader gets the module's value directly, bypassing svalue_to_one_or_many, so None elements
// are not skipped and a list is never split. The root input is an empty object.
template <class T>
std::string read_only(const char* source) {
  InputValue root = testing::input("{}");
  T out{};
  Status s = run_module(source, Params{&root},
                        [&](sl::Value v, ReadContext& cx) { return from_starlark(v, out, cx); });
  // The outcome is one text, the error's display or "ok " with the JSON read, so a row states the
  // whole result.
  return s ? s->display() : "ok " + serde::to_json(out);
}

// A function pointer per row lets one table mix target types.
struct Case {
  std::string (*reader)(const char*);
  const char* source;
  const char* expected;
};

// Each constant is read_only instantiated for one target, named for use in the table.
constexpr auto kMessages = read_only<task::MessageExpressions>;
constexpr auto kResponses = read_only<task::ContentExpressions>;
constexpr auto kParts = read_only<msg::RichContentPartExpressions>;
constexpr auto kCalls = read_only<std::optional<msg::AssistantToolCallExpressions>>;
constexpr auto kContent = read_only<std::optional<msg::RichContentExpression>>;

// An extra non-string key in a part dict is dropped, not an error. The optional targets read None
// as null.
TEST(StarlarkTemplates, ListReadersKeepNoneElements) {
  const Case cases[] = {
      {kMessages, "(1,)", "starlark conversion error: expected list"},
      {kMessages, "[None]", "starlark conversion error: MessageExpression: expected dict"},
      {kMessages, "[{'role': 'user', 'content': 'a'}]", R"(ok [{"role":"user","content":"a"}])"},
      {kResponses, "[None]", "starlark conversion error: expected list"},
      {kResponses, "['a', []]", R"(ok ["a",[]])"},
      {kParts, "[None]", "starlark conversion error: RichContentPart: expected dict"},
      {kParts, "[{'type': 'text', 'text': 'a', 1: 2}]", R"(ok [{"type":"text","text":"a"}])"},
      {kCalls, "None", "ok null"},
      {kCalls, "[None]", "starlark conversion error: AssistantToolCall: expected dict"},
      {kCalls, "[{'type': 'x', 'function': {'name': 'f', 'arguments': ''}}]",
       R"(ok [{"type":"function","id":"","function":{"name":"f","arguments":""}}])"},
      {kContent, "None", "ok null"},
      {kContent, "'t'", R"(ok "t")"},
  };
  // The source in the message identifies the failing row.
  for (const Case& c : cases) EXPECT_EQ(c.reader(c.source), c.expected) << c.source;
}

}  // namespace
}  // namespace kestrune::functions::expression::starlark

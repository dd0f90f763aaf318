// Compiled tasks: the output expression over a task result, and the compact
// JSON of a compiled vector completion.
#include "functions/task.h"

#include <gtest/gtest.h>

#include "functions/expression/test_support.h"

namespace kestrune::functions::task {
namespace {

using expression::testing::input;
using expression::testing::read_json;

// Each case reads a compiled task, wraps a parsed result as the task output and compares the
// rendered outcome of compile_output, either a value's compact JSON or an error's text.
TEST(Task, CompileOutputSeesTheResultAndNoMapIndex) {
  struct Case {
    const char* task;
    const char* result;
    const char* expected;
  };
  // The starlark case doubles [1, 2] to [2.0,4.0], which shows that map is None here and that
  // numbers come back as floats; the jmespath case reaches into an object result; the last two
  // cases expect errors.
  const Case cases[] = {
      {R"({"type": "scalar.function", "remote": "mock", "name": "m", "input": 1, "output": {"$special": "output"}})",
       "[0.2, 0.8]", "[0.2,0.8]"},
      {R"({"type": "scalar.function", "remote": "mock", "name": "m", "input": 1,
           "output": {"$special": "task_output_weighted_sum"}})",
       "[0.2, 0.3, 0.5]", "0.65"},
      {R"({"type": "placeholder.scalar.function", "input_schema": {"type": "object", "properties": {}}, "input": 1,
           "output": {"$jmespath": "output[0]"}})",
       "[0.25, 0.75]", "0.25"},
      {R"({"type": "scalar.function", "remote": "mock", "name": "m", "input": 1,
           "output": {"$starlark": "[x * 2 for x in output] if map == None else 0"}})",
       "[1, 2]", "[2.0,4.0]"},
      {R"({"type": "scalar.function", "remote": "mock", "name": "m", "input": 1,
           "output": {"$jmespath": "output.error"}})",
       "{\"error\": [1, 2]}", "[1.0,2.0]"},
      {R"({"type": "scalar.function", "remote": "mock", "name": "m", "input": 1, "output": {"$jmespath": "map"}})",
       "1", "expected one value, found many"},
      {R"({"type": "scalar.function", "remote": "mock", "name": "m", "input": 1, "output": {"$special": "input"}})",
       "1", "unsupported special expression"},
  };
  // An empty object input, since no case's output expression reads the input.
  InputValue in = input("{}");
  for (const Case& c : cases) {
    // Tasks are read as compiled Task JSON with a type tag, not compiled from templates.
    Task task = read_json<Task>(c.task);
    expression::TaskOutput result{read_json<expression::TaskOutputOwned>(c.result)};
    // The task JSON is streamed on failure to name the failing case.
    EXPECT_EQ(expression::testing::render(task.compile_output(in, result)), c.expected) << c.task;
  }
}

// Written directly as the record rather than through the Task union, the JSON has no type key.
TEST(Task, AVectorCompletionIsWrittenWithoutItsType) {
  auto task = read_json<VectorCompletionTask>(
      R"({"messages": [{"role": "user", "content": "hi"}], "responses": ["a"], "output": {"$jmespath": "x"}})");
  EXPECT_EQ(
      serde::to_json(task),
      R"({"messages":[{"role":"user","content":"hi"}],"responses":["a"],"output":{"$jmespath":"x"}})");
}

// The text the quality checks compare: compiled from a template, nothing
// normalised, keys in writer order, no `type`.
TEST(Task, CompiledVectorCompletionsAsCompactJson) {
  struct Case {
    const char* messages;
    const char* responses;
    const char* expected;
  };
  // The second case shows the writer's own key order (refusal before tool_calls) and a
  // tool_call_id expression evaluated against input.id; the third shows a starlark message list
  // gaining a tool call type and empty id, and a jmespath element expanding to the file part from
  // the input.
  const Case cases[] = {
      {R"([{"role": "user", "content": "hi"}])", R"(["a"])",
       R"({"messages":[{"role":"user","content":"hi"}],"responses":["a"],"output":{"$jmespath":"x"}})"},
      {R"([{"role": "assistant", "tool_calls": [], "refusal": ""}, {"role": "assistant"},
           {"role": "tool", "content": [], "tool_call_id": {"$jmespath": "input.id"}}])",
       R"([[{"type": "text", "text": "a"}, {"type": "text", "text": "b"}], [{"type": "text", "text": ""}]])",
       R"({"messages":[{"role":"assistant","refusal":"","tool_calls":[]},{"role":"assistant"},)"
       R"({"role":"tool","content":[],"tool_call_id":"cé"}],"responses":[[{"type":"text","text":"a"},)"
       R"({"type":"text","text":"b"}],[{"type":"text","text":""}]],"output":{"$jmespath":"x"}})"},
      {R"([{"$starlark": "[{'role': 'assistant', 'reasoning': 'r', 'tool_calls': [{'function': {'arguments': 'x', 'name': 'f'}}]}]"}])",
       R"([[{"type": "image_url", "image_url": {"detail": "auto", "url": "u"}}, {"$jmespath": "input.parts"}]])",
       R"({"messages":[{"role":"assistant","tool_calls":[{"type":"function","id":"","function":{"name":"f",)"
       R"("arguments":"x"}}],"reasoning":"r"}],"responses":[[{"type":"image_url","image_url":{"url":"u",)"
       R"("detail":"auto"}},{"type":"file","file":{"filename":"f"}}]],"output":{"$jmespath":"x"}})"},
  };
  // id and parts feed the tool_call_id and response-part expressions of the cases.
  InputValue in =
      input(R"({"id": "c\u00e9", "parts": [{"type": "file", "file": {"filename": "f"}}]})");
  for (const Case& c : cases) {
    // Each case is spliced into one vector.completion template with a fixed output expression,
    // which stays unevaluated in the expected text.
    std::string text = std::string(R"({"type": "vector.completion", "messages": )") + c.messages +
                       R"(, "responses": )" + c.responses + R"(, "output": {"$jmespath": "x"}})";
    // Params carries only the input here.
    Result<Task> task = read_json<TaskExpression>(text).compile(Params{&in});
    ASSERT_TRUE(task) << task.error().display();
    // std::get throws if compile gave another kind; the assertion above already stops on an error.
    EXPECT_EQ(serde::to_json(std::get<VectorCompletionTask>(task->value)), c.expected) << text;
  }
}

}  // namespace
}  // namespace kestrune::functions::task

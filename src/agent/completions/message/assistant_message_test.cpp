// Streamed tool-call deltas: folding later pieces in and turning them into
// finished calls. Responses reach these only through chunk merging.
#include "agent/completions/message/assistant_message.h"

#include <gtest/gtest.h>

namespace kestrune::agent::completions::message {
namespace {

using Opt = std::optional<std::string>;

// Builds one delta. `typed` sets the one-value `type`, and `index` defaults to 0.
AssistantToolCallDelta delta(Opt id, std::optional<AssistantToolCallFunctionDelta> function,
                             bool typed = false, uint64_t index = 0) {
  AssistantToolCallDelta d;
  d.index = index;
  if (typed) d.type = AssistantToolCallType{};
  d.id = std::move(id);
  d.function = std::move(function);
  return d;
}

AssistantToolCallFunctionDelta fn(Opt name, Opt arguments) { return {std::move(name), std::move(arguments)}; }

// The second case shows that a present but empty id blocks a later one; only an absent id is
// replaced.
TEST(AssistantToolCallDeltaPush, KeepsFirstValuesAndConcatenatesArguments) {
  struct Case {
    const char* what;
    AssistantToolCallDelta acc, later, expected;
  } cases[] = {
      {"an empty id stays", delta("", std::nullopt), delta("x", std::nullopt), delta("", std::nullopt)},
      {"an absent id is taken", delta(std::nullopt, std::nullopt), delta("x", std::nullopt), delta("x", std::nullopt)},
      {"a missing function is taken whole", delta("a", std::nullopt), delta(std::nullopt, fn(std::nullopt, "{")),
       delta("a", fn(std::nullopt, "{"))},
      {"arguments concatenate", delta("a", fn("f", "{\"x\"")), delta(std::nullopt, fn(std::nullopt, ":1}")),
       delta("a", fn("f", "{\"x\":1}"))},
      {"the first name stays", delta("a", fn("f", std::nullopt)), delta(std::nullopt, fn("g", "1")),
       delta("a", fn("f", "1"))},
      {"no later function changes nothing", delta("a", fn("f", "1")), delta("b", std::nullopt), delta("a", fn("f", "1"))},
      {"the type is taken once", delta("a", std::nullopt), delta(std::nullopt, std::nullopt, true),
       delta("a", std::nullopt, true)},
      {"the index is not touched", delta("a", std::nullopt, false, 3), delta(std::nullopt, std::nullopt, false, 9),
       delta("a", std::nullopt, false, 3)},
  };
  // Each case pushes a copy of `later` and then checks the copy unchanged, confirming that push
  // only reads the later delta.
  for (auto& c : cases) {
    AssistantToolCallDelta later = c.later;
    c.acc.push(later);
    EXPECT_EQ(c.acc, c.expected) << c.what;
    EXPECT_EQ(later, c.later) << c.what;
  }
}

TEST(AssistantToolCallDeltaPush, FragmentsJoinInPushOrder) {
  AssistantToolCallDelta acc = delta("c", fn("f", std::nullopt));
  // Five fragments pushed in order give {"a":1}. The name "f" survives because none of the later
  // pieces carries a name.
  for (const char* piece : {"{", "\"a\"", ":", "1", "}"}) acc.push(delta(std::nullopt, fn(std::nullopt, piece)));
  EXPECT_EQ(acc.function->arguments, "{\"a\":1}");
}

// An absent id, name or arguments becomes "". The output always carries "type":"function", even
// for an untyped delta, and index 7 does not appear.
TEST(AssistantToolCallDelta, BecomesACallWithEmptyTextsForAbsentOnes) {
  struct Case {
    AssistantToolCallDelta delta;
    const char* json;
  } cases[] = {
      {delta(std::nullopt, std::nullopt, false, 7), R"({"type":"function","id":"","function":{"name":"","arguments":""}})"},
      {delta("c", fn("f", std::nullopt), true), R"({"type":"function","id":"c","function":{"name":"f","arguments":""}})"},
      {delta(std::nullopt, fn(std::nullopt, "{}")), R"({"type":"function","id":"","function":{"name":"","arguments":"{}"}})"},
  };
  // std::move is needed because into_tool_call is &&-qualified.
  for (auto& c : cases) EXPECT_EQ(serde::to_json(std::move(c.delta).into_tool_call()), c.json);
}

}  // namespace
}  // namespace kestrune::agent::completions::message

// Mock definitions: reading (maps and positional lists, scripted calls), the
// error switch and probability judged together, the other rules, pinned IDs.
#include "agent/mock/agent.h"

#include <gtest/gtest.h>

#include "agent/agent_forms.h"
#include "serde/json_parse.h"

namespace kestrune::agent::mock::agent {
namespace {

// The prepared text, then the first failing rule after " | " when there is one;
// or the reading error.
std::string resolve(std::string_view json) {
  auto v = serde::parse_json(json);
  // Marks malformed test input, kept apart from a reading error.
  if (!v) return "bad test JSON";
  AgentBase a;
  serde::ReadState st;
  if (!serde::read_value(*v, a, st)) return st.error;
  a.prepare();
  std::string out = serde::to_json(a);
  // Validate runs after prepare because the rules judge the canonical form. For example, error
  // false with a probability is first reduced to the probability alone, which then fails the rule
  // that requires the switch.
  if (auto e = a.validate()) out += " | " + *e;
  return out;
}

// The smallest definition that reads; mock() appends fields and must close the object.
constexpr std::string_view kHead = R"({"upstream":"mock","output_mode":"instruction")";
std::string mock(std::string_view rest) {
  return std::string(kHead) + std::string(rest);
}

// Unknown keys are dropped, output keys follow the field order, the unit-variant map form reads,
// and variant names are case-sensitive. top_logprobs of 0 or 1 is dropped by prepare, 2 is kept,
// and 21 reads but is refused. error_probability 255 fits u8 and is refused by validate, while 256
// fails reading. The rules run in the order top_logprobs, attachments, error_probability. So with
// 30 and duplicate servers only top_logprobs is named, and without it the duplicate wins over 150.
TEST(Mock, ReadPrepareValidate) {
  struct Case {
    std::string json, expected;
  } cases[] = {
      {R"({"output_mode":"json_schema","upstream":"mock","description":"d","model":"x"})",
       R"({"upstream":"mock","output_mode":"json_schema"})"},
      {R"({"upstream":"mock","output_mode":{"tool_call":null}})",
       R"({"upstream":"mock","output_mode":"tool_call"})"},
      {R"({"upstream":"Mock","output_mode":"instruction"})",
       "unknown variant `Mock`, expected `mock`"},
      {R"({"upstream":"mock","output_mode":"Instruction"})",
       "unknown variant `Instruction`, expected one of `instruction`, `json_schema`, `tool_call`"},
      {R"({"upstream":"mock"})", "missing field `output_mode`"},
      {mock(R"(,"top_logprobs":1})"), mock("}")},
      {mock(R"(,"top_logprobs":2})"), mock(R"(,"top_logprobs":2})")},
      {mock(R"(,"top_logprobs":0})"), mock("}")},
      {mock(R"(,"top_logprobs":21})"),
       mock(R"(,"top_logprobs":21} | `top_logprobs` must be at most 20)")},
      {mock(R"(,"top_logprobs":true})"), "invalid type: boolean `true`, expected u64"},
      {mock(R"(,"error_probability":255})"),
       mock(R"(,"error_probability":255} | `error_probability` must be at most 100)")},
      {mock(R"(,"error_probability":256})"), "invalid value: integer `256`, expected u8"},
      {mock(R"(,"error":1})"), "invalid type: integer `1`, expected a boolean"},
      // The error switch and its probability.
      {mock(R"(,"error":false})"), mock("}")},
      {mock(R"(,"error":true})"), mock(R"(,"error":true})")},
      {mock(R"(,"error":true,"error_probability":0})"), mock("}")},
      {mock(R"(,"error":true,"error_probability":100})"),
       mock(R"(,"error":true,"error_probability":100})")},
      {mock(R"(,"error":false,"error_probability":101})"),
       mock(R"(,"error_probability":101} | `error_probability` must be at most 100)")},
      {mock(R"(,"error":false,"error_probability":50})"),
       mock(R"(,"error_probability":50} | `error_probability` requires `error` to be true)")},
      {mock(R"(,"error_probability":0})"),
       mock(R"(,"error_probability":0} | `error_probability` requires `error` to be true)")},
      {mock(R"(,"error_probability":150,"mcp_servers":[["u"],["u"]],"top_logprobs":30})"),
       mock(
           R"(,"top_logprobs":30,"error_probability":150,"mcp_servers":[{"url":"u","authorization":false},)"
           R"({"url":"u","authorization":false}]} | `top_logprobs` must be at most 20)")},
      {mock(R"(,"error_probability":150,"mcp_servers":[["u"],["u"]]})"),
       mock(
           R"(,"error_probability":150,"mcp_servers":[{"url":"u","authorization":false},)"
           R"({"url":"u","authorization":false}]} | `mcp_servers` contains duplicate entry: "u")")},
      // Scripted calls.
      {mock(R"(,"calls":[]})"), mock(R"(,"calls":[]})")},
      {mock(R"(,"calls":null})"), mock("}")},
      {mock(
           R"(,"calls":[{"content":"ok","tool_calls":[]},{"content":"","tool_calls":[{"arguments":"{}","name":"f"}]}]})"),
       mock(
           R"(,"calls":[{"content":"ok"},{"tool_calls":[{"name":"f","arguments":"{}"}],"content":""}]})")},
      {mock(R"(,"calls":[[[["f","a"]],"c"],[[],"d"]]})"),
       mock(
           R"(,"calls":[{"tool_calls":[{"name":"f","arguments":"a"}],"content":"c"},{"content":"d"}]})")},
      {mock(R"(,"calls":[{"content":"c","tool_calls":null}]})"),
       "invalid type: unit value, expected a sequence"},
      {mock(R"(,"calls":[{"tool_calls":[]}]})"), "missing field `content`"},
      {mock(R"(,"calls":[[]]})"), "invalid length 1, expected struct Call with 2 elements"},
      {mock(R"(,"calls":[{"content":"c","tool_calls":[{"name":"f"}]}]})"),
       "missing field `arguments`"},
      {mock(R"(,"calls":[{"content":"c","tool_calls":[["f"]]}]})"),
       "invalid length 1, expected struct CallToolCall with 2 elements"},
      // The positional form: `error`, `error_probability` and `calls` may be left off.
      {R"(["mock","instruction",null,null,null,null,null,null])", mock("}")},
      {R"(["mock","instruction",5])",
       "invalid length 5, expected struct AgentBase with 9 elements"},
      {R"(["mock","instruction",null,null,null,null,null])",
       "invalid length 7, expected struct AgentBase with 9 elements"},
      {R"(["mock"])", "invalid length 1, expected struct AgentBase with 9 elements"},
      {R"(["mock","instruction",null,null,null,null,null,null,[],1])",
       "invalid length 10, expected 9 elements in sequence"},
  };
  // For calls, an empty list is kept and null reads as absent. An empty tool_calls list is written
  // as absent, yet a null one fails, and tool_calls is written before content. The positional form
  // accepts eight elements, leaving calls absent, and refuses seven or ten.
  for (const auto& c : cases) EXPECT_EQ(resolve(c.json), c.expected) << c.json;
}

// IDs are pinned on the prepared definition, so any change to the canonical form or the hashing
// shows here. The first case holds fields that prepare or reading drops: top_logprobs 1, error
// false and an empty tool_calls list. The last two cases show that an empty calls list gives a
// different ID from no list.
TEST(Mock, PinnedIds) {
  struct Case {
    std::string json, id;
  } cases[] = {
      {R"({"upstream":"mock","output_mode":"tool_call","top_logprobs":1,"error":false,)"
       R"("calls":[{"tool_calls":[],"content":"ok"}]})",
       "0aB4mP0SAX1RY4b4BhdhDD"},
      {mock("}"), "425mMcWqssOpPRrsDrjB0B"},
      {mock(R"(,"calls":[]})"), "4sHjKAFj91Mkk1Fv6ToDpT"},
  };
  for (const auto& c : cases) {
    auto v = serde::parse_json(c.json);
    AgentBase a;
    serde::ReadState st;
    ASSERT_TRUE(serde::read_value(*v, a, st)) << st.error;
    a.prepare();
    // Printing the prepared JSON on failure shows which canonical text produced the changed ID.
    EXPECT_EQ(a.id(), c.id) << serde::to_json(a);
  }
}

TEST(Mock, AgentReadsIdBeforeTheDefinition) {
  auto v =
      serde::parse_json(R"({"upstream":"mock","output_mode":"instruction","description":"d"})");
  Agent a;
  serde::ReadState st;
  // The Agent form needs an id field; a definition alone fails with the exact message below.
  EXPECT_FALSE(serde::read_value(*v, a, st));
  EXPECT_EQ(st.error, "missing field `id`");
  v = serde::parse_json(
      R"({"upstream":"mock","id":"i","output_mode":"instruction","description":"d"})");
  ASSERT_TRUE(serde::read_value(*v, a, st)) << st.error;
  // The id is written first, and the unknown description is dropped.
  EXPECT_EQ(serde::to_json(a), R"({"id":"i","upstream":"mock","output_mode":"instruction"})");
}

TEST(Mock, ContinuationTellsKindsApartByUpstreamOnly) {
  auto v = serde::parse_json(
      R"({"upstream":"mock","agent_instance_hierarchy":"h","messages":[],"x":1})");
  continuation::Continuation c;
  serde::ReadState st;
  ASSERT_TRUE(serde::read_value(*v, c, st)) << st.error;
  EXPECT_EQ(serde::to_json(c),
            R"({"upstream":"mock","agent_instance_hierarchy":"h","messages":[]})");
  v = serde::parse_json(R"({"upstream":"script","agent_instance_hierarchy":"h","messages":[]})");
  // Another kind's upstream text is refused even though the fields match, which is what lets the
  // untagged Continuation choose its kind.
  EXPECT_FALSE(serde::read_value(*v, c, st));
}

}  // namespace
}  // namespace kestrune::agent::mock::agent

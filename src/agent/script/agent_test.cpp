// Script definitions: a map whose program keys (`type`, `python`) stand beside
// the definition's own, written right after `output_mode`; rules and pinned IDs.
#include "agent/script/agent.h"

#include <gtest/gtest.h>

#include "agent/agent_forms.h"
#include "serde/json_parse.h"

namespace kestrune::agent::script::agent {
namespace {

// Reads a map into AgentBase and, if reading fails, returns the reader's error text. Otherwise it
// prepares and serializes the definition, then appends any validate message after " | ", so one
// string shows both the canonical JSON and any broken rule.
std::string resolve_value(const serde::Value& v) {
  AgentBase a;
  serde::ReadState st;
  if (!serde::read_value(v, a, st)) return st.error;
  a.prepare();
  std::string out = serde::to_json(a);
  if (auto e = a.validate()) out += " | " + *e;
  return out;
}

// A text that does not parse gives a distinct marker, so a malformed case cannot pass as a reader
// error.
std::string resolve(std::string_view json) {
  auto v = serde::parse_json(json);
  return v ? resolve_value(*v) : "bad test JSON";
}

// Keys appear in the written order: upstream, output_mode, then the flattened program keys type
// and python.
constexpr std::string_view kMinimal =
    R"({"upstream":"script","output_mode":"instruction","type":"python","python":"p"})";

// The cases show several rules. Input key order does not matter. Foreign keys such as description,
// calls and model are dropped, and so are a null mcp_servers and an empty laboratories. A type of
// 0 reads as the first variant. Whitespace-only python is kept and passes, while empty python
// fails validate. Repeated servers are kept and written as objects.
TEST(Script, ReadPrepareValidate) {
  struct Case {
    std::string json, expected;
  } cases[] = {
      {R"({"python":"p","type":"python","output_mode":"instruction","upstream":"script"})",
       std::string(kMinimal)},
      {R"({"upstream":"script","output_mode":"instruction","type":"python","python":"p","description":"d",)"
       R"("calls":[],"model":"m","mcp_servers":null,"laboratories":[],"client_kestrune_mcp":{"kestrune":false}})",
       R"({"upstream":"script","output_mode":"instruction","type":"python","python":"p",)"
       R"("client_kestrune_mcp":{"kestrune":false}})"},
      {R"({"upstream":"script","output_mode":"instruction","type":{"python":null},"python":"p"})",
       "invalid type: map, expected variant identifier"},
      {R"({"upstream":"script","output_mode":"instruction","type":0,"python":"p"})",
       std::string(kMinimal)},
      {R"({"upstream":"script","output_mode":"instruction","type":"Python","python":"p"})",
       "unknown variant `Python`, expected `python`"},
      {R"({"upstream":"script","output_mode":"instruction","python":"p"})", "missing field `type`"},
      {R"({"upstream":"script","output_mode":"instruction","type":"python"})",
       "missing field `python`"},
      {R"({"upstream":"script","output_mode":"instruction","type":"python","python":null})",
       "invalid type: unit value, expected a string"},
      {R"({"upstream":"script","output_mode":"tool_call","type":"python","python":"p"})",
       "unknown variant `tool_call`, expected `instruction`"},
      {R"({"upstream":"script","type":"python","python":"p"})", "missing field `output_mode`"},
      {R"(["script","instruction","python","p"])",
       "invalid type: sequence, expected struct AgentBase"},
      {R"({"upstream":"script","output_mode":"instruction","type":"python","python":""})",
       R"({"upstream":"script","output_mode":"instruction","type":"python","python":""} | `python` must not be empty)"},
      {R"({"upstream":"script","output_mode":"instruction","type":"python","python":" "})",
       R"({"upstream":"script","output_mode":"instruction","type":"python","python":" "})"},
      {R"({"upstream":"script","output_mode":"instruction","type":"python","python":"","mcp_servers":[["u"],["u"]]})",
       R"({"upstream":"script","output_mode":"instruction","type":"python","python":"",)"
       R"("mcp_servers":[{"url":"u","authorization":false},{"url":"u","authorization":false}]})"
       R"( | `python` must not be empty)"},
  };
  // Streaming the input names the failing case.
  for (const auto& c : cases) EXPECT_EQ(resolve(c.json), c.expected) << c.json;
}

// The map is built as a Value rather than parsed from JSON text, so that a key can be appended a
// second time. Each repeated program key must be reported as a duplicate field.
TEST(Script, RepeatedProgramKeys) {
  using serde::Value;
  auto s = [](const char* t) { return Value::str(t); };
  Value base = Value::map({{s("upstream"), s("script")},
                           {s("output_mode"), s("instruction")},
                           {s("type"), s("python")},
                           {s("python"), s("p")}});
  for (const char* key : {"type", "python"}) {
    Value v = base;
    // push_back adds a second entry under the same key, next to the first one.
    v.as_map().push_back({s(key), s("python")});
    EXPECT_EQ(resolve_value(v), "duplicate field `" + std::string(key) + "`");
  }
}

// The ID is pinned to an exact string, so any change to how the definition is serialized or hashed
// fails this test. Agent::make writes the id first, followed by the flattened base keys.
TEST(Script, PinnedId) {
  auto v = serde::parse_json(kMinimal);
  AgentBase a;
  serde::ReadState st;
  ASSERT_TRUE(serde::read_value(*v, a, st));
  EXPECT_EQ(a.id(), "1u6J0Z0biEhYIGWW2814M8");
  Agent agent = Agent::make(a);
  EXPECT_EQ(
      serde::to_json(agent),
      R"({"id":"1u6J0Z0biEhYIGWW2814M8","upstream":"script","output_mode":"instruction","type":"python","python":"p"})");
}

}  // namespace
}  // namespace kestrune::agent::script::agent

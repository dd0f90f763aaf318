// Claude Agent SDK and Codex SDK definitions (twins, one table each): what
// reads, the prepared text that is hashed, the first failing rule, pinned IDs.
#include "agent/claude_agent_sdk/agent.h"

#include <gtest/gtest.h>

#include "agent/agent_forms.h"
#include "agent/codex_sdk/agent.h"
#include "serde/json_parse.h"

namespace kestrune::agent {
namespace {

// Returns the read value or the reading error. JSON that does not parse gives a fixed message, so
// it cannot be mistaken for a read error.
template <class T>
std::variant<T, std::string> read(std::string_view json) {
  auto v = serde::parse_json(json);
  if (!v) return std::string("bad test JSON");
  T x;
  serde::ReadState st;
  if (!serde::read_value(*v, x, st)) return st.error;
  return x;
}

// The prepared text, or the reading error.
template <class T>
std::string prepared(std::string_view json) {
  auto r = read<T>(json);
  if (auto* e = std::get_if<std::string>(&r)) return *e;
  T a = std::get<T>(std::move(r));
  // The value is prepared before it is written, so the tables compare canonical JSON.
  a.prepare();
  return serde::to_json(a);
}

template <class T>
std::string validated(std::string_view json) {
  auto r = read<T>(json);
  // The prefix keeps read failures apart from rule messages. An empty string means every rule
  // passed.
  if (auto* e = std::get_if<std::string>(&r)) return "unread: " + *e;
  T a = std::get<T>(std::move(r));
  a.prepare();
  return a.validate().value_or("");
}

using Claude = claude_agent_sdk::agent::AgentBase;
using Codex = codex_sdk::agent::AgentBase;

// The required fields of each kind, with the object left open. The helpers append the rest,
// beginning with a comma or the closing brace.
constexpr std::string_view kClaude =
    R"({"upstream":"claude_agent_sdk","model":"m","output_mode":"instruction")";
constexpr std::string_view kCodex =
    R"({"upstream":"codex_sdk","model":"m","output_mode":"instruction")";

std::string claude(std::string_view rest) {
  return std::string(kClaude) + std::string(rest);
}
std::string codex(std::string_view rest) {
  return std::string(kCodex) + std::string(rest);
}

// Unknown keys such as web_search_enabled and id are dropped on read. Effort can be a string or a
// one-key map, and effort variants are case-sensitive. Prepare removes cleared values and empty
// lists, joins the text parts "a" and "b" into the string "ab", and drops image detail "auto". The
// list form must have all 11 fields in order.
TEST(ClaudeAgentSdk, ReadAndPrepare) {
  struct Case {
    std::string json, expected;
  } cases[] = {
      {claude("}"), claude("}")},
      {claude(
           R"(,"thinking":true,"effort":"medium","system_prompt":"","web_search_enabled":true,"id":"x"})"),
       claude("}")},
      {claude(R"(,"thinking":false,"effort":"max","system_prompt":" "})"),
       claude(R"(,"thinking":false,"effort":"max","system_prompt":" "})")},
      {claude(R"(,"effort":{"xhigh":null},"thinking":null})"), claude(R"(,"effort":"xhigh"})")},
      {claude(R"(,"prefix_content":"","suffix_content":[]})"), claude("}")},
      {claude(R"(,"prefix_content":[{"type":"text","text":""}]})"), claude("}")},
      {claude(R"(,"prefix_content":[{"type":"text","text":"a"},{"type":"text","text":"b"}]})"),
       claude(R"(,"prefix_content":"ab"})")},
      {claude(
           R"(,"suffix_content":[{"type":"image_url","image_url":{"url":"u","detail":"auto"}}]})"),
       claude(R"(,"suffix_content":[{"type":"image_url","image_url":{"url":"u"}}]})")},
      {claude(R"(,"mcp_servers":[],"laboratories":[],"client_kestrune_mcp":{}})"), claude("}")},
      {R"({"upstream":"claude_agent_sdk","model":"m"})", "missing field `output_mode`"},
      {R"({"upstream":"claude_agent_sdk"})", "missing field `model`"},
      {claude(R"(,"effort":"Medium"})"),
       "unknown variant `Medium`, expected one of `low`, `medium`, `high`, `xhigh`, `max`"},
      {claude(R"(,"effort":5})"), "invalid type: integer `5`, expected string or map"},
      {claude(R"(,"thinking":1})"), "invalid type: integer `1`, expected a boolean"},
      {R"({"upstream":"codex_sdk","model":"m","output_mode":"instruction"})",
       "unknown variant `codex_sdk`, expected `claude_agent_sdk`"},
      {R"(["claude_agent_sdk","m","instruction",null,null,null,null,null,null,null,null])",
       claude("}")},
      {R"(["claude_agent_sdk","m","instruction",null,null,null,null,null,null,null])",
       "invalid length 10, expected struct AgentBase with 11 elements"},
  };
  for (const auto& c : cases) EXPECT_EQ(prepared<Claude>(c.json), c.expected) << c.json;
}

// In this kind web_search_enabled is kept, while thinking and system_prompt are not. Effort has
// its own variants, including minimal but not xhigh or max. Input key order does not matter, since
// the output follows the declared order. The list form has 10 elements, with web_search_enabled as
// the fifth.
TEST(CodexSdk, ReadAndPrepare) {
  struct Case {
    std::string json, expected;
  } cases[] = {
      {codex(
           R"(,"effort":"medium","web_search_enabled":false,"thinking":true,"system_prompt":"s"})"),
       codex("}")},
      {R"({"web_search_enabled":true,"effort":"minimal","output_mode":"instruction","model":"m","upstream":"codex_sdk"})",
       codex(R"(,"effort":"minimal","web_search_enabled":true})")},
      {codex(R"(,"effort":"xhigh"})"),
       "unknown variant `xhigh`, expected one of `minimal`, `low`, `medium`, `high`"},
      {codex(R"(,"effort":{"max":null}})"),
       "unknown variant `max`, expected one of `minimal`, `low`, `medium`, `high`"},
      {R"({"upstream":"codex_sdk","model":"m","output_mode":"json_schema"})",
       "unknown variant `json_schema`, expected `instruction`"},
      {R"(["codex_sdk","m","instruction",null,null,null,null,null,null,null,null])",
       "invalid length 11, expected 10 elements in sequence"},
      {R"(["codex_sdk","m","instruction",null,true,null,null,null,null,null])",
       codex(R"(,"web_search_enabled":true})")},
  };
  for (const auto& c : cases) EXPECT_EQ(prepared<Codex>(c.json), c.expected) << c.json;
}

// The same tail is checked against both kinds, so both must report the same first failure. The
// order is prefix content, suffix content, MCP servers, laboratories, then the client
// configuration. Part indexes count from zero, and an audio part with empty data and format gives
// no message.
TEST(ClaudeAgentSdk, FirstFailingRuleInBothKinds) {
  constexpr std::string_view audio =
      R"([{"type":"input_audio","input_audio":{"data":"d","format":"wav"}}])";
  struct Case {
    std::string rest, expected;
  } cases[] = {
      {"}", ""},
      {std::string(R"(,"prefix_content":[{"type":"text","text":"a"},)") +
           R"({"type":"input_audio","input_audio":{"data":"d","format":"wav"}}]})",
       "`prefix_content`: part[1] has unsupported media type `input_audio`; only text and image "
       "parts are allowed"},
      {R"(,"prefix_content":[{"type":"input_audio","input_audio":{"data":"","format":""}}]})", ""},
      {R"(,"suffix_content":)" + std::string(audio) +
           R"(,"prefix_content":[{"type":"file","file":{"file_id":"f"}}]})",
       "`prefix_content`: part[0] has unsupported media type `file`; only text and image parts are "
       "allowed"},
      {R"(,"suffix_content":)" + std::string(audio) + R"(,"mcp_servers":[["u"],["u"]]})",
       "`suffix_content`: part[0] has unsupported media type `input_audio`; only text and image "
       "parts are allowed"},
      {R"(,"mcp_servers":[["u"],["u"]],"laboratories":[[{"containerfile":""}]]})",
       "`mcp_servers` contains duplicate entry: \"u\""},
      {R"(,"laboratories":[[{"containerfile":" "}]]})",
       "`laboratories` image: containerfile must not be empty"},
      {R"(,"client_kestrune_mcp":{"plugins":[["o","n",""]]}})", "`version` cannot be empty"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(validated<Claude>(claude(c.rest)), c.expected) << c.rest;
    EXPECT_EQ(validated<Codex>(codex(c.rest)), c.expected) << c.rest;
  }
  // An empty model is reported by both kinds.
  EXPECT_EQ(validated<Claude>(
                R"({"upstream":"claude_agent_sdk","model":"","output_mode":"instruction"})"),
            "`model` string cannot be empty");
  EXPECT_EQ(validated<Codex>(R"({"upstream":"codex_sdk","model":"","output_mode":"instruction"})"),
            "`model` string cannot be empty");
}

// The first case holds only values that prepare clears, so its IDs are those of the bare
// definitions.
TEST(ClaudeAgentSdk, PinnedIds) {
  struct Case {
    std::string id_claude, id_codex, json_claude, json_codex;
  } cases[] = {
      {"0NQj8utmoEt51grUaHlxFp", "1g4UOUq3aqnu9cGodPC9tT",
       claude(R"(,"thinking":true,"effort":"medium","system_prompt":""})"),
       codex(R"(,"effort":"medium","web_search_enabled":false})")},
      {"1zaSl1mm2fjkslELDAGGjx", "4brmp7w6jwWX5t0w3ev0NL",
       claude(R"(,"thinking":false,"prefix_content":"p"})"),
       codex(R"(,"web_search_enabled":true,"prefix_content":"p"})")},
  };
  for (const auto& c : cases) {
    // std::get throws if the read failed, which fails the test.
    auto a = std::get<Claude>(read<Claude>(c.json_claude));
    a.prepare();
    EXPECT_EQ(a.id(), c.id_claude) << serde::to_json(a);
    auto b = std::get<Codex>(read<Codex>(c.json_codex));
    b.prepare();
    EXPECT_EQ(b.id(), c.id_codex) << serde::to_json(b);
  }
}

// The resolved agent reads id and the kind's fields from one object. An unknown key such as
// temperature is dropped, and id is written first.
TEST(ClaudeAgentSdk, AgentNeedsIdAndTakesTheRestFlattened) {
  auto ok = read<claude_agent_sdk::agent::Agent>(claude(R"(,"id":"x","temperature":1})"));
  ASSERT_TRUE(std::holds_alternative<claude_agent_sdk::agent::Agent>(ok));
  EXPECT_EQ(serde::to_json(std::get<0>(ok)),
            R"({"id":"x","upstream":"claude_agent_sdk","model":"m","output_mode":"instruction"})");
  EXPECT_EQ(std::get<std::string>(read<codex_sdk::agent::Agent>(codex("}"))), "missing field `id`");
  // The resolved agent has no list form, so a sequence is refused.
  EXPECT_EQ(std::get<std::string>(read<codex_sdk::agent::Agent>(R"(["x"])")),
            "invalid type: sequence, expected struct Agent");
}

// Continuations accept upstream as a one-key map, skip unknown keys and write in declared order. A
// Claude continuation needs session_id, so thread_id alone fails. The Codex continuation reads a
// three-element list whose last element is thread_id.
TEST(ClaudeAgentSdk, ContinuationsReadAndWriteCanonically) {
  auto c = read<claude_agent_sdk::continuation::Continuation>(
      R"({"session_id":"s","extra":1,"agent_instance_hierarchy":"h","upstream":{"claude_agent_sdk":null}})");
  ASSERT_TRUE(std::holds_alternative<claude_agent_sdk::continuation::Continuation>(c));
  EXPECT_EQ(serde::to_json(std::get<0>(c)),
            R"({"upstream":"claude_agent_sdk","agent_instance_hierarchy":"h","session_id":"s"})");
  EXPECT_FALSE((std::holds_alternative<claude_agent_sdk::continuation::Continuation>(
      read<claude_agent_sdk::continuation::Continuation>(
          R"({"upstream":"claude_agent_sdk","agent_instance_hierarchy":"h","thread_id":"t"})"))));
  auto t = read<codex_sdk::continuation::Continuation>(R"(["codex_sdk","h","t"])");
  ASSERT_TRUE(std::holds_alternative<codex_sdk::continuation::Continuation>(t));
  EXPECT_EQ(serde::to_json(std::get<0>(t)),
            R"({"upstream":"codex_sdk","agent_instance_hierarchy":"h","thread_id":"t"})");
}

}  // namespace
}  // namespace kestrune::agent

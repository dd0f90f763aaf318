// The client MCP configuration: reading (lists default to empty, None refused),
// the canonical form (argument values, nested and outer sorts) and the rules.
#include "agent/client_kestrune_mcp.h"

#include <gtest/gtest.h>

#include "serde/json_parse.h"

namespace kestrune::agent::client_kestrune_mcp {
namespace {

// The configuration as read and prepared (then " | " and the first failing
// rule), or the reading error.
std::string resolve(std::string_view json) {
  // A parse failure returns st.error without read_value having run, so only a read failure brings
  // the reader's own message back to the case.
  auto v = serde::parse_json(json);
  ClientKestruneMcp config;
  serde::ReadState st;
  if (!v || !serde::read_value(*v, config, st)) return st.error;
  // prepare consumes the configuration and may return nothing; the Reading cases show that {}, []
  // and a configuration whose `kestrune` is null and whose lists are empty all come out as
  // "absent".
  auto out = prepare(std::move(config));
  if (!out) return "absent";
  // The canonical JSON is always produced, even when a rule fails, so one expected string checks
  // both the canonical form and the first failing rule.
  std::string text = serde::to_json(*out);
  // Only the first failing rule is appended, after " | "; a configuration that passes every rule
  // yields the JSON alone.
  if (auto e = validate(*out)) text += " | " + *e;
  return text;
}

// Both the object form and the positional array form are read. [true,[["o","n","1"]]] fills
// `kestrune` and then `plugins`, and the plugin's omitted `executable` comes out as true. A plugin
// array needs its first three elements: ["o","n"] fails, while ["o","n","1"] is read. A fourth
// outer element is refused, and so is an explicit null for a list or a boolean.
TEST(ClientKestruneMcp, Reading) {
  struct Case {
    std::string json, expected;
  } cases[] = {
      {"{}", "absent"},
      {"[]", "absent"},
      {R"({"kestrune":null,"plugins":[],"tools":[]})", "absent"},
      {R"({"kestrune":false})", R"({"kestrune":false})"},
      {R"([true,[["o","n","1"]]])",
       R"({"kestrune":true,"plugins":[{"owner":"o","name":"n","version":"1","executable":true}]})"},
      {R"({"plugins":null})", "invalid type: unit value, expected a sequence"},
      {R"({"kestrune":1})", "invalid type: integer `1`, expected a boolean"},
      {"[null,[],[],1]", "invalid length 4, expected 3 elements in sequence"},
      {R"({"plugins":[["o","n"]]})",
       "invalid length 2, expected struct ClientKestruneMcpPluginEntry with 5 elements"},
      {R"({"plugins":[["o","n","1",true,null,null]]})",
       "invalid length 6, expected 5 elements in sequence"},
      {R"({"plugins":[{"owner":"o","name":"n","version":"1","executable":null}]})",
       "invalid type: unit value, expected a boolean"},
      {R"({"plugins":[{"owner":"o","name":"n","version":"1","mcp_servers":[[]]}]})",
       "invalid length 0, expected struct ClientKestruneMcpPluginMcpServer with 2 elements"},
      {R"({"plugins":[{"owner":"o","name":"n","version":"1","mcp_servers":[{"name":"s","arguments":["a"]}]}]})",
       "invalid type: sequence, expected a map"},
      {R"({"plugins":[{"owner":"o","name":"n","version":"1","mcp_servers":[{"name":"s","arguments":{"a":1}}]}]})",
       "invalid type: integer `1`, expected a string"},
      {R"({"tools":[{"name":"n"}]})", "missing field `owner`"},
      {R"({"tools":[{"owner":"o","name":"n"}]})", "missing field `version`"},
      {R"({"tools":[["o","n"]]})",
       "invalid length 2, expected struct ClientKestruneMcpEntry with 3 elements"},
      {R"({"tools":[["o","n","1","x"]]})", "invalid length 4, expected 3 elements in sequence"},
      {R"({"tools":["o"]})", "invalid type: string \"o\", expected struct ClientKestruneMcpEntry"},
  };
  // Streaming the input JSON with each failure makes a failing case identify itself.
  for (const auto& c : cases) EXPECT_EQ(resolve(c.json), c.expected) << c.json;
}

// In the first case, the arguments {"b":"","a":"x","c":null} become {"a":"x","b":null,"c":null}:
// the empty string turns into null and the keys sort. The server with arguments {} loses its map
// and then equals {"name":"s"}. That duplicate is kept in the canonical form and is reported by
// validate instead.
TEST(ClientKestruneMcp, CanonicalForm) {
  struct Case {
    // In the second case the servers named "s" order by their arguments: a:null comes before
    // a:"1", then a:"1",b:"1", then a:"2". An absent value sorts first, comparison goes entry by
    // entry, and a map that is a prefix of another comes first.
    std::string json, expected;
  } cases[] = {
      // Empty values become absent (written null), keys sort, an emptied map disappears.
      {R"({"plugins":[{"owner":"o","name":"n","version":"1","mcp_servers":[)"
       R"({"name":"t","arguments":{"b":"","a":"x","c":null}},{"name":"s","arguments":{}},{"name":"s"}]}]})",
       R"({"plugins":[{"owner":"o","name":"n","version":"1","executable":true,"mcp_servers":[)"
       R"({"name":"s"},{"name":"s"},{"name":"t","arguments":{"a":"x","b":null,"c":null}}]}]})"
       R"( | `mcp_servers` contains duplicate name: "s")"},
      // Servers: by name, absent arguments first, entry by entry, fewer entries first.
      {R"({"plugins":[{"owner":"o","name":"n","version":"1","mcp_servers":[)"
       R"({"name":"s","arguments":{"a":"2"}},{"name":"s","arguments":{"a":null}},)"
       R"({"name":"s","arguments":{"a":"1","b":"1"}},{"name":"s","arguments":{"a":"1"}}]}]})",
       R"({"plugins":[{"owner":"o","name":"n","version":"1","executable":true,"mcp_servers":[)"
       R"({"name":"s","arguments":{"a":null}},{"name":"s","arguments":{"a":"1"}},)"
       R"({"name":"s","arguments":{"a":"1","b":"1"}},{"name":"s","arguments":{"a":"2"}}]}]})"
       R"( | `mcp_servers` contains duplicate name: "s")"},
      // Plugins: by identity, executable false first, servers absent first; an empty server list
      // stays.
      {R"({"plugins":[["o","n","1",true,[]],["o","n","1",true],["o","n","1",false],["a","z","9"]]})",
       R"({"plugins":[{"owner":"a","name":"z","version":"9","executable":true},)"
       R"({"owner":"o","name":"n","version":"1","executable":false},)"
       R"({"owner":"o","name":"n","version":"1","executable":true},)"
       R"({"owner":"o","name":"n","version":"1","executable":true,"mcp_servers":[]}]})"
       R"( | `client_kestrune_mcp.plugins` contains duplicate entry: "o/n@1")"},
      {R"({"tools":[["o","n","2"],["o","n","1"],["b","n","1"],["o","n","1"]]})",
       R"({"tools":[{"owner":"b","name":"n","version":"1"},{"owner":"o","name":"n","version":"1"},)"
       R"({"owner":"o","name":"n","version":"1"},{"owner":"o","name":"n","version":"2"}]})"
       R"( | `client_kestrune_mcp.tools` contains duplicate entry: "o/n@1")"},
  };
  // Tools sort by owner, then name, then version: "b" comes before "o", and "1" comes before "2".
  // Identical entries stay side by side and only validate reports them.
  for (const auto& c : cases) EXPECT_EQ(resolve(c.json), c.expected) << c.json;
}

// Per-entry rules win over duplicate checks. In the last case, duplicate plugins plus a tool with
// an empty owner report the owner rule. In the fifth case, a plugin with an empty server name also
// carries a duplicate identity, and the name rule still comes out.
TEST(ClientKestruneMcp, EntryRulesComeFirst) {
  struct Case {
    std::string json, expected_rule;
  } cases[] = {
      {R"({"tools":[["","n","1"]]})", "`owner` cannot be empty"},
      {R"({"tools":[["o","","1"]]})", "`name` cannot be empty"},
      {R"({"tools":[["o","n",""]],"plugins":[["o","n","1",true,[{"name":""}]]]})",
       "`name` cannot be empty"},
      {R"({"plugins":[["o","n","1",true,[{"name":"s","arguments":{"":"v"}}]]]})",
       "`arguments` key cannot be empty"},
      {R"({"plugins":[["o","n","1",true,[{"name":""}]],["o","n","1"]]})", "`name` cannot be empty"},
      {R"({"plugins":[["o","n","1"],["o","n","1"]],"tools":[["","n","1"]]})",
       "`owner` cannot be empty"},
  };
  for (const auto& c : cases) {
    std::string got = resolve(c.json);
    auto bar = got.find(" | ");
    // Comparing only the text after the first separator keeps these cases independent of the
    // canonical JSON, and a result with no separator compares as an empty rule.
    EXPECT_EQ(bar == std::string::npos ? "" : got.substr(bar + 3), c.expected_rule) << c.json;
  }
}

}  // namespace
}  // namespace kestrune::agent::client_kestrune_mcp

// MCP servers: both input shapes, the exact reading texts, sorting that keeps
// duplicates, and the duplicate rule.
#include "agent/mcp.h"

#include <gtest/gtest.h>

#include "serde/json_parse.h"

namespace kestrune::agent::mcp {
namespace {

// The list as read and prepared, or the reading error.
std::string prepared(std::string_view json) {
  auto v = serde::parse_json(json);
  McpServers servers;
  serde::ReadState st;
  // Reading errors return their exact text. A list that reads is prepared before writing, so
  // duplicates stay but the order is canonical.
  if (!v || !serde::read_value(*v, servers, st)) return st.error;
  auto out = mcp_servers::prepare(std::move(servers));
  return out ? serde::to_json(*out) : "absent";
}

// Both the map and positional forms read. authorization defaults to false when left off but is
// refused when null, and unknown fields are ignored. The two entries with equal urls come out with
// false first.
TEST(McpServer, Reading) {
  struct Case {
    std::string json, expected;
  } cases[] = {
      {R"([{"url":"u"}])", R"([{"url":"u","authorization":false}])"},
      {R"([["u",true],["u"]])",
       R"([{"url":"u","authorization":false},{"url":"u","authorization":true}])"},
      {R"([{"url":"u","other":[1]}])", R"([{"url":"u","authorization":false}])"},
      {"[[]]", "invalid length 0, expected struct McpServer with 2 elements"},
      {R"([["u",true,1]])", "invalid length 3, expected 2 elements in sequence"},
      {R"([{"url":"u","authorization":null}])", "invalid type: unit value, expected a boolean"},
      {R"([["u",null]])", "invalid type: unit value, expected a boolean"},
      {R"([{"authorization":true}])", "missing field `url`"},
      {R"([{"url":5}])", "invalid type: integer `5`, expected a string"},
      {R"(["u"])", "invalid type: string \"u\", expected struct McpServer"},
      {"[]", "absent"},
  };
  for (const auto& c : cases) EXPECT_EQ(prepared(c.json), c.expected) << c.json;
}

TEST(McpServer, SortedByUrlThenAuthorization) {
  // Strings compare byte by byte as unsigned: "B" (0x42) sorts before "a" (0x61), and the UTF-8
  // "é", with leading byte 0xc3, sorts after "b".
  McpServers servers = {{"b", false}, {"a", true}, {"a", false}, {"\xc3\xa9", false}, {"B", false}};
  auto out = mcp_servers::prepare(servers);
  ASSERT_TRUE(out);
  EXPECT_EQ(serde::to_json(*out),
            R"([{"url":"B","authorization":false},{"url":"a","authorization":false},)"
            R"({"url":"a","authorization":true},{"url":"b","authorization":false},)"
            "{\"url\":\"\xc3\xa9\",\"authorization\":false}]");
  EXPECT_EQ(mcp_servers::validate(*out), std::nullopt);
}

TEST(McpServer, DuplicatesNameTheFirstOne) {
  // Sorting puts both "y" entries before the "z" ones, so the message names "y" even though "z"
  // repeats first in the input.
  auto out = mcp_servers::prepare({{"z", false}, {"y", true}, {"z", false}, {"y", true}});
  ASSERT_TRUE(out);
  EXPECT_EQ(mcp_servers::validate(*out).value_or(""),
            "`mcp_servers` contains duplicate entry: \"y\"");
  // A single entry has no neighbour, so even an empty url passes; validate checks only for
  // duplicates.
  EXPECT_EQ(mcp_servers::validate({{"", false}}), std::nullopt);
}

}  // namespace
}  // namespace kestrune::agent::mcp

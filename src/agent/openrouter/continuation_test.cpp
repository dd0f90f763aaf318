// The OpenRouter continuation record as a token carries it: read from parsed
// JSON in any key order or as a three-element list, written canonically.
#include "agent/openrouter/continuation.h"

#include <gtest/gtest.h>

#include "serde/json_parse.h"

namespace kestrune::agent::openrouter::continuation {
namespace {

// Either outcome comes back as a string, with errors prefixed "unread: ", so one comparison covers
// both. A parse failure gives just the prefix.
std::string reread(std::string_view json) {
  auto v = serde::parse_json(json);
  Continuation c;
  serde::ReadState st;
  if (!v || !serde::read_value(*v, c, st)) return "unread: " + st.error;
  return serde::to_json(c);
}

// These cases show that key order does not matter, that the unknown `extra` key is ignored, and
// that the three-element list form (with `upstream` given as the map {"openrouter":null}) reads
// the same. Any other upstream is rejected, as are the `system` role, a fourth list element and a
// missing field.
TEST(OpenRouterContinuation, ReadsOnlyItsOwnUpstream) {
  constexpr std::string_view canonical =
      R"({"upstream":"openrouter","agent_instance_hierarchy":"a/b","messages":[{"role":"user","content":"hi"}]})";
  struct Case {
    std::string json, expected;
  } cases[] = {
      {R"({"messages":[{"content":"hi","role":"user"}],"extra":1,"agent_instance_hierarchy":"a/b",)"
       R"("upstream":"openrouter"})",
       std::string(canonical)},
      {R"([{"openrouter":null},"a/b",[{"role":"user","content":"hi"}]])", std::string(canonical)},
      {R"({"upstream":"openrouter","agent_instance_hierarchy":"","messages":[]})",
       R"({"upstream":"openrouter","agent_instance_hierarchy":"","messages":[]})"},
      {R"({"upstream":"mock","agent_instance_hierarchy":"","messages":[]})",
       "unread: unknown variant `mock`, expected `openrouter`"},
      {R"({"upstream":0,"agent_instance_hierarchy":"","messages":[]})",
       "unread: invalid type: integer `0`, expected string or map"},
      {R"({"upstream":"openrouter","agent_instance_hierarchy":"","messages":[{"role":"system"}]})",
       "unread: unknown variant `system`, expected one of `user`, `assistant`, `tool`"},
      {R"(["openrouter","",[],1])", "unread: invalid length 4, expected 3 elements in sequence"},
      {R"({"upstream":"openrouter","messages":[]})",
       "unread: missing field `agent_instance_hierarchy`"},
  };
  for (const auto& c : cases) EXPECT_EQ(reread(c.json), c.expected) << c.json;
}

}  // namespace
}  // namespace kestrune::agent::openrouter::continuation

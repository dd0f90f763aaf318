/*
 * Checks the six-valued Upstream tag. Each text reads from a JSON string and writes back as the
 * same string. A wrong-cased name, given bare or as a map's single key, fails with an error
 * listing all six texts in declared order.
 */
#include "agent/upstream.h"

#include <gtest/gtest.h>

#include "serde/codec.h"
#include "serde/json_parse.h"

namespace kestrune::agent::upstream {
namespace {

TEST(Upstream, EveryTextRoundTrips) {
  for (const char* text :
       {"unknown", "openrouter", "claude_agent_sdk", "codex_sdk", "mock", "script"}) {
    std::string json = std::string("\"") + text + "\"";
    Upstream u;
    serde::ReadState st;
    ASSERT_TRUE(serde::read_value(*serde::parse_json(json), u, st)) << st.error;
    EXPECT_EQ(serde::to_json(u), json);
  }
}

TEST(Upstream, OtherTextsFailNamingAllSix) {
  for (const char* json : {R"("OpenRouter")", R"({"OpenRouter": null})"}) {
    Upstream u;
    serde::ReadState st;
    EXPECT_FALSE(serde::read_value(*serde::parse_json(json), u, st));
    EXPECT_EQ(st.error,
              "unknown variant `OpenRouter`, expected one of `unknown`, `openrouter`, "
              "`claude_agent_sdk`, "
              "`codex_sdk`, `mock`, `script`");
  }
}

}  // namespace
}  // namespace kestrune::agent::upstream

/*
 * Checks the resume token end to end: a record written with to_string is compact JSON in padded
 * Base64, and try_from_string picks the one variant whose upstream text and fields match. The
 * helpers wrap plain JSON in Base64 so cases read as JSON, and `canonical` reads a token and
 * writes it again to expose the canonical text. Malformed Base64, bad JSON, trailing text and
 * nesting of 128 levels or more all give nothing.
 */
#include "agent/continuation.h"

#include <gtest/gtest.h>

#include "base64.h"

namespace kestrune::agent::continuation {
namespace {

// Cases are written as JSON and encoded here, so each one goes through the same Base64 and JSON
// reading that a real token does.
std::optional<Continuation> from_json(std::string_view json) {
  return Continuation::try_from_string(base64::encode(json));
}

// The canonical JSON a token holds, or "absent".
std::string canonical(std::string_view json) {
  auto c = from_json(json);
  // A token that was read is written again and decoded, so the comparison sees the canonical JSON
  // rather than Base64.
  return c ? *base64::decode(c->to_string()) : "absent";
}

TEST(Continuation, WritesTheRecordAsCompactJsonInBase64) {
  Continuation c;
  auto& claude = c.value.emplace<claude_agent_sdk::continuation::Continuation>();
  claude.agent_instance_hierarchy = "root/1";
  claude.session_id = "s-9";
  // Key order and the absence of spaces are both pinned: upstream first, then
  // agent_instance_hierarchy, then session_id.
  const std::string json =
      R"({"upstream":"claude_agent_sdk","agent_instance_hierarchy":"root/1","session_id":"s-9"})";
  EXPECT_EQ(c.to_string(), base64::encode(json));
  EXPECT_EQ(Continuation::try_from_string(c.to_string()), c);
}

TEST(Continuation, EachRecordAcceptsOnlyItsOwnUpstream) {
  struct Case {
    const char* json;
    // Indices follow the variant's order: 0 openrouter, 1 claude_agent_sdk, 2 codex_sdk, 3 mock, 4
    // script.
    size_t kind;  // variant index, or 99 for none
  };
  // Besides the plain forms, {"mock":null} reads as the mock upstream and a three-element array
  // reads positionally as codex_sdk. A field of another kind fails for lack of the kind's own
  // field. A repeated known field fails, while a repeated unknown one is ignored.
  const Case cases[] = {
      {R"({"upstream":"openrouter","agent_instance_hierarchy":"","messages":[]})", 0},
      {R"({"upstream":"claude_agent_sdk","agent_instance_hierarchy":"","session_id":"s"})", 1},
      {R"({"upstream":"codex_sdk","agent_instance_hierarchy":"","thread_id":"t"})", 2},
      {R"({"upstream":"mock","agent_instance_hierarchy":"","messages":[]})", 3},
      {R"({"upstream":"script","agent_instance_hierarchy":"","messages":[]})", 4},
      {R"({"upstream":{"mock":null},"agent_instance_hierarchy":"","messages":[]})", 3},
      {R"(["codex_sdk","h","t"])", 2},
      {R"({"upstream":"unknown","agent_instance_hierarchy":"","messages":[]})", 99},
      {R"({"upstream":"claude_agent_sdk","agent_instance_hierarchy":"","thread_id":"t"})", 99},
      {R"({"upstream":"codex_sdk","agent_instance_hierarchy":"","session_id":"s"})", 99},
      {R"({"upstream":0,"agent_instance_hierarchy":"","messages":[]})", 99},
      {R"({"upstream":{"mock":1},"agent_instance_hierarchy":"","messages":[]})", 99},
      {R"({"upstream":"mock","agent_instance_hierarchy":1,"messages":[]})", 99},
      {R"({"upstream":"mock","agent_instance_hierarchy":"","messages":[{"role":"nobody"}]})", 99},
      {R"({"upstream":"codex_sdk","agent_instance_hierarchy":"","thread_id":"t","thread_id":"t"})",
       99},
      {R"({"upstream":"codex_sdk","agent_instance_hierarchy":"","thread_id":"t","extra":1,"extra":2})",
       2},
      {R"(["codex_sdk","h"])", 99},
      {R"(["codex_sdk","h","t","x"])", 99},
      {R"("mock")", 99},
  };
  for (const Case& c : cases) {
    auto read = from_json(c.json);
    // A failed read maps to 99, so each case pins exactly which kind accepted the text, if any.
    EXPECT_EQ(read ? read->value.index() : 99, c.kind) << c.json;
  }
}

TEST(Continuation, ReadingAndWritingAgainGivesTheCanonicalText) {
  // Surrounding spaces, keys out of order and the unknown `extra` field all vanish; the output
  // holds the record's fields in order, compact.
  EXPECT_EQ(
      canonical(R"( {"messages":[{"role":"user","content":"hi"}],"extra":{"a":[1]},
                          "agent_instance_hierarchy":"h","upstream":"mock"} )"),
      R"({"upstream":"mock","agent_instance_hierarchy":"h","messages":[{"role":"user","content":"hi"}]})");
  EXPECT_EQ(canonical(R"({"upstream":"script","agent_instance_hierarchy":"","messages":[]})"),
            R"({"upstream":"script","agent_instance_hierarchy":"","messages":[]})");
}

TEST(Continuation, TokensThatDoNotDecodeOrParseGiveNothing) {
  const std::string good =
      base64::encode(R"({"upstream":"codex_sdk","agent_instance_hierarchy":"","thread_id":"t"})");
  std::string unpadded =
      base64::encode(R"({"upstream":"codex_sdk","agent_instance_hierarchy":"","thread_id":"tt"})");
  // Guards that this text's encoding ends in padding, so stripping it really yields a different,
  // unpadded token.
  ASSERT_EQ(unpadded.back(), '=');
  while (unpadded.back() == '=') unpadded.pop_back();
  const std::string bad[] = {
      "",
      good + "\n",
      good.substr(0, 8) + "\n" + good.substr(8),
      unpadded,
      "-_" + good.substr(2),
      base64::encode("{\"upstream\":"),
      base64::encode(R"({"upstream":"codex_sdk","agent_instance_hierarchy":"","thread_id":"t"}x)"),
      base64::encode("\xff\xfe"),
  };
  for (const std::string& token : bad)
    EXPECT_EQ(Continuation::try_from_string(token), std::nullopt) << token;
  // The unaltered token reads, so each failure above comes from its alteration.
  ASSERT_NE(Continuation::try_from_string(good), std::nullopt);
}

TEST(Continuation, JsonWhiteSpaceMayFollowTheValue) {
  const std::string json =
      R"({"upstream":"codex_sdk","agent_instance_hierarchy":"","thread_id":"t"})";
  EXPECT_NE(from_json(json + "  \n"), std::nullopt);
  EXPECT_NE(from_json(json + "\r\n\t"), std::nullopt);
  // Only white space may follow the value; a comma after it fails.
  EXPECT_EQ(from_json(json + " ,"), std::nullopt);
}

TEST(Continuation, NestingOf128LevelsGivesNothing) {
  auto with_extra = [](int depth) {
    std::string deep = std::string(depth, '[') + std::string(depth, ']');
    return R"({"upstream":"codex_sdk","agent_instance_hierarchy":"","thread_id":"t","x":)" + deep +
           "}";
  };
  // The record's own object is the first level.
  EXPECT_NE(from_json(with_extra(126)), std::nullopt);
  // With the record's object as level one, 126 brackets make 127 levels and read, while 127 make
  // 128 and do not.
  EXPECT_EQ(from_json(with_extra(127)), std::nullopt);
  EXPECT_EQ(from_json(with_extra(100000)), std::nullopt);
}

}  // namespace
}  // namespace kestrune::agent::continuation

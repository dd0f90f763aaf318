/*
 * Tests swarm resolution end to end: each case parses JSON into a SwarmBase, converts it, and
 * either writes the result as compact JSON or returns the conversion's message. Expected outputs
 * are checked as exact messages or as substrings, with agent IDs computed by converting the same
 * agent definition alone. The last test checks the decimal property that lets a merged row of one
 * member skip division.
 */
#include "swarm.h"

#include <gtest/gtest.h>

#include <random>

#include "agent/agent_forms.h"
#include "decimal/arithmetic.h"
#include "serde/json_parse.h"

namespace kestrune::swarm {
namespace {

constexpr std::string_view kA = R"({"upstream":"openrouter","model":"a"})";
constexpr std::string_view kB = R"({"upstream":"mock","output_mode":"instruction"})";

// Failures are reported through EXPECT, but the function still returns the ID of whatever was
// converted, so one broken definition surfaces as several failed checks.
std::string agent_id(std::string_view definition) {
  agent::agent::InlineAgentBase base;
  serde::ReadState st;
  EXPECT_TRUE(serde::read_value(*serde::parse_json(definition), base, st)) << st.error;
  agent::agent::InlineAgent out;
  EXPECT_EQ(std::move(base).convert(out), std::nullopt);
  return out.id();
}

// The resolved swarm as compact JSON, or the message.
std::string resolve(std::string_view json, const RemoteAgents* remote_agents = nullptr) {
  SwarmBase base;
  serde::ReadState st;
  // The "read: " prefix keeps parse failures apart from conversion messages, which the cases
  // compare exactly.
  if (!serde::read_value(*serde::parse_json(json), base, st)) return "read: " + st.error;
  Swarm out;
  if (auto error = std::move(base).convert(remote_agents, out)) return *error;
  return serde::to_json(out);
}

std::string members(std::initializer_list<std::string> items) {
  std::string out = "[";
  // While out is only "[" its size is 1, so the first item gets no comma and each later one does.
  for (const auto& item : items) out += (out.size() > 1 ? "," : "") + item;
  return out + "]";
}

// Drops the definition's closing brace and appends extra keys. For example, with(kA,
// "\"count\":3") gives {"upstream":"openrouter","model":"a","count":3}. This relies on the
// definition ending in '}'.
std::string with(std::string_view agent, std::string_view extra) {
  std::string out(agent);
  out.pop_back();
  return out + "," + std::string(extra) + "}";
}

TEST(Swarm, MergesByFullIdAndAveragesWeights) {
  const std::string a = agent_id(kA);
  // Both members share kA's full ID, so they merge into one row. The plain member counts 1 (the
  // expected count of 4 is 1+3), and the weight sum is 0.5·1 + 1·3 = 3.5.
  std::string out = resolve(R"({"agents":)" + members({std::string(kA), with(kA, R"("count":3)")}) +
                            R"(,"weights":[0.5,1]})");
  EXPECT_NE(out.find(R"("agents":[{"count":4,"id":")" + a + "\""), std::string::npos) << out;
  // The mean is 3.5 / 4 = 0.875, written in the entry form.
  EXPECT_NE(out.find(R"("weights":[{"weight":0.875}])"), std::string::npos) << out;
}

TEST(Swarm, RulesInOrderOfPrecedence) {
  const std::string a = agent_id(kA), b = agent_id(kB);
  const std::string both = members({std::string(kA), std::string(kB)});
  // Each case breaks one rule and passes every earlier one, so its expected message shows which
  // check runs first. An empty message means conversion must succeed: there, differing invert
  // flags on distinct agents are allowed.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"agents":[]})", "weights must have at least one positive value"},
      {R"({"agents":)" + both + R"(,"weights":[1]})",
       "weights length (1) does not match agents length (2)"},
      {R"({"agents":)" + both + R"(,"weights":[0,1.5]})",
       "weight at index 1 must be between 0 and 1, got 1.5"},
      {R"({"agents":)" + both + R"(,"weights":[0,0]})",
       "weights must have at least one positive value"},
      {R"({"agents":[{"remote":"mock","name":"x"}]})",
       "remote agent reference 'mock/x' but no agents hashmap provided"},
      {R"({"agents":[)" + with(kA, std::string(R"("fallbacks":[)") + std::string(kA) + "]") + "]}",
       "Agent cannot have identical primary and fallback IDs: " + a},
      {R"({"agents":[)" +
           with(kA,
                std::string(R"("fallbacks":[)") + std::string(kB) + "," + std::string(kB) + "]") +
           "]}",
       "Agent cannot have duplicate fallback IDs: " + b},
      {R"({"agents":)" + both + R"(,"weights":[{"weight":1,"invert":true},{"weight":1}]})", ""},
      {R"({"agents":)" + members({std::string(kA), std::string(kA)}) +
           R"(,"weights":[{"weight":1,"invert":true},{"weight":1}]})",
       "conflicting invert flags for merged agent with full_id: " + a},
      {R"({"agents":)" +
           members({with(kA, R"("count":18446744073709551615)"), with(kA, R"("count":2)")}) + "}",
       "`swarm.agents` must contain between 1 and 128 total LLMs"},
      {R"({"agents":)" + members({with(kA, R"("count":0)")}) + "}",
       "`swarm.agents` must contain between 1 and 128 total LLMs"},
  };
  for (const auto& [json, message] : cases) {
    std::string out = resolve(json);
    if (message.empty()) {
      // rfind with position 0 only matches at the start, so this is a starts-with test.
      EXPECT_EQ(out.rfind("{\"id\":", 0), 0u) << out;
    } else {
      EXPECT_EQ(out, message) << json;
    }
  }
}

TEST(Swarm, RemoteMembersResolveThroughTheMap) {
  RemoteAgents remote_agents;
  // Keyed by the path's key, which for remote "mock" and name "x" is "mock/x", as the error
  // messages show.
  auto& entry = remote_agents["mock/x"];
  serde::ReadState st;
  ASSERT_TRUE(
      serde::read_value(*serde::parse_json(with(kB, R"("description":"d")")), entry.first, st))
      << st.error;
  EXPECT_EQ(resolve(R"({"agents":[{"remote":"mock","name":"y"}]})", &remote_agents),
            "remote agent 'mock/y' not found in agents hashmap");
  const std::string out = resolve(
      R"({"description":"s","agents":[{"remote":"mock","name":"x","count":2}]})", &remote_agents);
  // The remote swarm's description comes first, then the flattened swarm's fields, starting with
  // id.
  EXPECT_EQ(out.rfind(R"({"description":"s","id":")", 0), 0u) << out;
  // The member's ID equals kB's inline ID computed without the description, so the remote
  // definition's description does not change it.
  EXPECT_NE(out.find(R"({"count":2,"description":"d","id":")" + agent_id(kB)), std::string::npos)
      << out;
}

// A merged row of one member takes its weight sum as its mean without dividing:
// the quotient by one of any non-negative decimal must be that decimal in the same form.
TEST(Swarm, DividingByOneKeepsTheForm) {
  std::mt19937_64 rng(7);
  const kdecimal::Decimal one = kdecimal::Decimal::from_u64(1);
  for (int i = 0; i < 200000; ++i) {
    unsigned __int128 wide = (static_cast<unsigned __int128>(rng()) << 64) | rng();
    // A third of the mantissas are at most 1,000,000. The rest take a random 128-bit value shifted
    // right by 32 to 127 bits, leaving anything from 96 bits down to 1. Scales range from 0 to 28.
    auto mantissa = i % 3 == 0 ? rng() % 1000001 : wide >> (32 + rng() % 96);
    auto x = kdecimal::Decimal::from_parts(mantissa, static_cast<uint32_t>(rng() % 29), false);
    ASSERT_TRUE(x);
    auto q = kdecimal::checked_div(*x, one);
    ASSERT_TRUE(q);
    // Compares text rather than values, so a quotient equal in value but written differently
    // fails.
    ASSERT_EQ(q->to_string(), x->to_string());
    ASSERT_EQ(q->is_sign_negative(), x->is_sign_negative());
  }
}

}  // namespace
}  // namespace kestrune::swarm

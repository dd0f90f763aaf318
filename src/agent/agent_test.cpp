/*
 * Tests how agent definitions with fallbacks are read, resolved and identified. Small helpers
 * parse JSON text into a serde value, read it into a type, and convert a base definition into its
 * resolved form. A resolved agent's full ID is checked to be the primary's ID followed by each
 * fallback's ID in list order, and conversion is checked to stop at the first definition that
 * breaks a rule. Agents read in their already-resolved form keep the IDs they carry, and reading
 * errors are checked message by message for missing, duplicate and unmatched fields.
 */
#include "agent/agent.h"

#include <gtest/gtest.h>

#include "agent/agent_forms.h"
#include "serde/json_parse.h"

namespace kestrune::agent::agent {
namespace {

// Records a test failure on unparsable text and returns a default-constructed value, so an empty
// result is never dereferenced.
serde::Value json(std::string_view text) {
  auto v = serde::parse_json(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : serde::Value();
}

// Expects the read to fail, and returns the message the read left in the state.
template <class T>
std::string read_error(const serde::Value& v) {
  T out;
  serde::ReadState st;
  EXPECT_FALSE(serde::read_value(v, out, st));
  return st.error;
}

// Expects the read to succeed and prints the read error if it fails. The value is still returned
// so that the test can go on.
template <class T>
T read(std::string_view text) {
  T out;
  serde::ReadState st;
  EXPECT_TRUE(serde::read_value(json(text), out, st)) << st.error;
  return out;
}

// Resolves a definition with fallbacks, or returns the message.
std::variant<InlineAgentWithFallbacks, std::string> resolve(std::string_view text) {
  InlineAgentWithFallbacks out;
  // convert returns an optional message. When it is set, resolution failed and the message becomes
  // the variant's second alternative.
  if (auto error = read<InlineAgentBaseWithFallbacks>(text).convert(out)) return *error;
  return out;
}

// The ID of one definition resolved on its own. The expected full IDs below are built by
// concatenating these.
std::string id_of(std::string_view definition) {
  InlineAgent out;
  EXPECT_EQ(read<InlineAgentBase>(definition).convert(out), std::nullopt);
  return out.id();
}

// Three definitions of three different kinds, so each one has a distinct standalone ID.
constexpr std::string_view kA = R"({"upstream":"openrouter","model":"a"})";
constexpr std::string_view kB = R"({"upstream":"mock","output_mode":"instruction"})";
constexpr std::string_view kC =
    R"({"upstream":"codex_sdk","model":"c","output_mode":"instruction"})";

TEST(AgentWithFallbacks, FullIdIsThePrimaryThenEachFallbackInOrder) {
  const std::string a = id_of(kA), b = id_of(kB), c = id_of(kC);
  struct Case {
    std::string definition;
    std::string full_id;
  };
  // null and [] fallbacks both give only the primary's ID. Fallback order is kept, and a fallback
  // equal to the primary still adds its ID a second time (a + a).
  const Case cases[] = {
      {std::string(kA), a},
      {R"({"upstream":"openrouter","model":"a","fallbacks":null})", a},
      {R"({"upstream":"openrouter","model":"a","fallbacks":[]})", a},
      {R"({"upstream":"openrouter","model":"a","fallbacks":[)" + std::string(kB) + "," +
           std::string(kC) + "]}",
       a + b + c},
      {R"({"upstream":"openrouter","model":"a","fallbacks":[)" + std::string(kC) + "," +
           std::string(kB) + "]}",
       a + c + b},
      {R"({"upstream":"openrouter","model":"a","fallbacks":[)" + std::string(kA) + "]}", a + a},
      // A fallback's own fallbacks, description and id are no part of a definition.
      {R"({"upstream":"openrouter","model":"a","fallbacks":[{"upstream":"mock","output_mode":"instruction",
          "id":"x","description":"d","fallbacks":[1]}]})",
       a + b},
  };
  for (const Case& c : cases) {
    auto r = resolve(c.definition);
    // Index 0 holds the resolved agent and index 1 the error message, which is printed if
    // resolution failed.
    ASSERT_EQ(r.index(), 0u) << std::get<1>(r);
    const auto& agent = std::get<0>(r);
    EXPECT_EQ(agent.full_id(), c.full_id) << c.definition;
    // Each ID is 22 characters long, so the full ID is 22 times one plus the fallback count. For
    // example, a primary with two fallbacks gives 66.
    EXPECT_EQ(agent.full_id().size(), 22 * (1 + (agent.fallbacks ? agent.fallbacks->size() : 0)));
    // Resolution never leaves an empty list behind.
    EXPECT_TRUE(!agent.fallbacks || !agent.fallbacks->empty());
  }
}

// When several definitions break a rule, the message returned is that of the first failing one,
// checking the primary before its fallbacks.
TEST(AgentWithFallbacks, FirstFailingDefinitionDecides) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"upstream":"openrouter","model":"a","fallbacks":[{"upstream":"mock","output_mode":"instruction"},
          {"upstream":"openrouter","model":""}]})",
       "`model` string cannot be empty"},
      {R"({"upstream":"openrouter","model":"","fallbacks":[{"upstream":"codex_sdk","model":"",
          "output_mode":"instruction"}]})",
       "`model` string cannot be empty"},
  };
  for (auto [definition, message] : cases) {
    auto r = resolve(definition);
    // Index 1 means resolution returned a message instead of an agent.
    ASSERT_EQ(r.index(), 1u) << definition;
    EXPECT_EQ(std::get<1>(r), message);
  }
}

TEST(AgentWithFallbacks, ReadFromAResponseItIsKeptAsItStands) {
  const std::string a = id_of(kA);
  const std::string stored =
      R"({"id":")" + a + R"(","upstream":"openrouter","model":"a","output_mode":"instruction")";
  // With no fallbacks key and with an empty list, the written JSON equals the input. On this path
  // an empty list is kept as it stands.
  for (std::string_view tail : {"}", R"(,"fallbacks":[]})"}) {
    const std::string text = stored + std::string(tail);
    auto agent = read<InlineAgentWithFallbacks>(text);
    EXPECT_EQ(serde::to_json(agent), text);
    EXPECT_EQ(agent.full_id(), a);
  }
  // The ID is taken as given, never recomputed.
  auto agent =
      read<InlineAgentWithFallbacks>(R"({"id":"mine","upstream":"mock","output_mode":"instruction",
      "fallbacks":[{"id":"other","upstream":"mock","output_mode":"instruction"}]})");
  // The stored IDs are joined as given: "mine" followed by "other".
  EXPECT_EQ(agent.full_id(), "mineother");
}

TEST(AgentWithFallbacks, ReadingTexts) {
  using serde::Value;
  // Appends pairs in order into a map, so the same key can appear twice. The duplicate-field cases
  // below need this.
  auto entries = [](std::initializer_list<std::pair<const char*, Value>> items) {
    Value::Map map;
    for (const auto& [k, v] : items) map.emplace_back(Value::str(k), v);
    return Value::map(std::move(map));
  };
  const Value mock = Value::str("mock"), mode = Value::str("instruction");
  // When description is missing, the record's own missing field is reported, whatever the agent
  // keys are.
  EXPECT_EQ(read_error<RemoteAgentBaseWithFallbacks>(
                entries({{"upstream", mock}, {"output_mode", mode}})),
            "missing field `description`");
  // The record's own missing key is named even when its agent keys fit no kind.
  EXPECT_EQ(read_error<RemoteAgentBaseWithFallbacks>(entries({{"upstream", Value::str("x")}})),
            "missing field `description`");
  // Once description is present, an unknown upstream fits no agent kind, so the message comes from
  // the agent part.
  EXPECT_EQ(read_error<RemoteAgentBaseWithFallbacks>(
                entries({{"description", Value::str("d")}, {"upstream", Value::str("x")}})),
            "data did not match any variant of untagged enum InlineAgentBase");
  EXPECT_EQ(read_error<RemoteAgentBaseWithFallbacks>(entries({{"description", Value::str("d")},
                                                              {"description", Value::str("e")},
                                                              {"upstream", mock},
                                                              {"output_mode", mode}})),
            "duplicate field `description`");
  // A repeated fallbacks key is refused even when both values are null.
  EXPECT_EQ(read_error<InlineAgentBaseWithFallbacks>(entries({{"fallbacks", Value::null()},
                                                              {"upstream", mock},
                                                              {"output_mode", mode},
                                                              {"fallbacks", Value::null()}})),
            "duplicate field `fallbacks`");
  // A fallback that is a string fits no agent kind, so the message names the element type
  // InlineAgentBase.
  EXPECT_EQ(read_error<InlineAgentBaseWithFallbacks>(
                entries({{"upstream", mock},
                         {"output_mode", mode},
                         {"fallbacks", Value::list({Value::str("x")})}})),
            "data did not match any variant of untagged enum InlineAgentBase");
  // A plain string fails the type check of the whole struct.
  EXPECT_EQ(read_error<InlineAgentWithFallbacks>(Value::str("x")),
            "invalid type: string \"x\", expected struct InlineAgentWithFallbacks");
  // Without an `id` these keys fit no resolved agent kind, unlike the base form.
  EXPECT_EQ(
      read_error<InlineAgentWithFallbacks>(entries({{"upstream", mock}, {"output_mode", mode}})),
      "data did not match any variant of untagged enum InlineAgent");
  // An empty list matches none of AgentBase's variants.
  EXPECT_EQ(read_error<AgentBase>(Value::list()),
            "data did not match any variant of untagged enum AgentBase");
}

}  // namespace
}  // namespace kestrune::agent::agent

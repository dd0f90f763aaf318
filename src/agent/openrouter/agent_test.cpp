// OpenRouter definitions read from JSON text: which shapes read, the canonical
// form `prepare` gives (checked as the hashed text), the first failing rule, and
// IDs pinned to values computed outside the kit.
#include "agent/openrouter/agent.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "agent/agent_forms.h"
#include "serde/json.h"
#include "serde/json_parse.h"

namespace kestrune::agent::openrouter::agent {
namespace {

// Every prepared text starts with these three keys, because `upstream`, `model` and `output_mode`
// are never dropped.
constexpr std::string_view kHead =
    R"({"upstream":"openrouter","model":"m","output_mode":"instruction")";

// Reads a definition; the error text when it does not read.
std::variant<AgentBase, std::string> read(std::string_view json) {
  auto v = serde::parse_json(json);
  // A parse failure returns a fixed text that is distinct from any reader error.
  if (!v) return std::string("bad test JSON");
  AgentBase a;
  serde::ReadState st;
  if (!serde::read_value(*v, a, st)) return st.error;
  return a;
}

AgentBase must_read(std::string_view json) {
  auto r = read(json);
  // A read failure is recorded but not fatal; an empty `AgentBase` is returned so the remaining
  // table cases still run.
  if (auto* e = std::get_if<std::string>(&r)) ADD_FAILURE() << json << ": " << *e;
  return std::holds_alternative<AgentBase>(r) ? std::get<AgentBase>(r) : AgentBase{};
}

// `{"upstream":"openrouter","model":"m"` followed by `rest`.
std::string def(std::string_view rest) {
  return R"({"upstream":"openrouter","model":"m")" + std::string(rest);
}

std::string prepared(std::string_view json) {
  AgentBase a = must_read(json);
  a.prepare();
  // The result is compared as text, so key order, dropped keys and number formatting are all
  // checked at once.
  return serde::to_json(a);
}

// The reading table is shared with the Python tests, which read it through Python objects.
TEST(OpenRouterRead, SharedTable) {
  // Each table entry holds a `definition`, plus either the expected `error` or the expected
  // `written` form.
  std::ifstream file(KESTRUNE_TEST_DATA "/openrouter_reading.json");
  std::stringstream text;
  text << file.rdbuf();
  auto table = serde::parse_json(text.str());
  ASSERT_TRUE(table && table->is_list()) << "unreadable table";
  // An empty or missing table would otherwise let the loop pass having checked nothing.
  ASSERT_FALSE(table->as_list().empty());
  for (const serde::Value& c : table->as_list()) {
    // The definition is written back to text so it takes the same parse-then-read path as every
    // other test.
    std::string json = serde::to_json(*c.find("definition"));
    auto r = read(json);
    if (const serde::Value* error = c.find("error")) {
      ASSERT_TRUE(std::holds_alternative<std::string>(r)) << json;
      EXPECT_EQ(std::get<std::string>(r), error->as_str()) << json;
    } else {
      ASSERT_TRUE(std::holds_alternative<AgentBase>(r)) << json << ": " << std::get<std::string>(r);
      // No `prepare` runs here; the written form shows exactly what reading alone produces.
      EXPECT_EQ(serde::to_json(std::get<AgentBase>(r)), serde::to_json(*c.find("written"))) << json;
    }
  }
}

TEST(OpenRouterRead, RepeatedKey) {
  using serde::Value;
  // The value is built directly with two `model` entries, so the reader itself must reject the
  // repetition.
  Value v = Value::map({{Value::str("upstream"), Value::str("openrouter")},
                        {Value::str("model"), Value::str("m")},
                        {Value::str("model"), Value::str("n")}});
  AgentBase a;
  serde::ReadState st;
  EXPECT_FALSE(serde::read_value(v, a, st));
  EXPECT_EQ(st.error, "duplicate field `model`");
}

TEST(OpenRouterRead, PositionalForm) {
  std::string nulls;
  // The positional form lists all 27 fields in declaration order: three given values plus 24
  // nulls, which read as absent optionals.
  for (int i = 0; i < 24; ++i) nulls += ",null";
  EXPECT_EQ(serde::to_json(must_read(R"(["openrouter","m","json_schema")" + nulls + "]")),
            R"({"upstream":"openrouter","model":"m","output_mode":"json_schema"})");
  // Dropping the first ",null" (5 characters) leaves 26 elements, one short of 27.
  auto short_list = read(R"(["openrouter","m","json_schema")" + nulls.substr(5) + "]");
  EXPECT_EQ(std::get<std::string>(short_list),
            "invalid length 26, expected struct AgentBase with 27 elements");
}

// Notable cases: temperature 2 is written back as 2.0. Temperature -0.0 stays because its default
// is 1, while frequency_penalty -0.0 is dropped. An out-of-range top_p 1e16 is kept, since
// `prepare` does not validate. A single stop becomes a bare string. An effort of "none" turns
// `enabled` on. Consecutive user messages merge.
TEST(OpenRouterPrepare, CanonicalForm) {
  struct Case {
    std::string json, expected_rest;  // the prepared text after the three fixed keys
  } cases[] = {
      {def(R"(,"temperature":1,"top_p":1,"frequency_penalty":0,"verbosity":"medium","top_logprobs":1,)"
           R"("synthetic_reasoning":false,"presence_penalty":-0.0,"max_tokens":0,"top_k":0,"min_p":0,)"
           R"("top_a":0,"repetition_penalty":1,"max_completion_tokens":0,"mcp_servers":[],"laboratories":[],)"
           R"("prefix_messages":[],"client_kestrune_mcp":{}})"),
       "}"},
      {def(R"(,"temperature":2,"top_logprobs":2,"synthetic_reasoning":true,"verbosity":"max"})"),
       R"(,"synthetic_reasoning":true,"top_logprobs":2,"temperature":2.0,"verbosity":"max"})"},
      {def(R"(,"temperature":0.000001,"top_p":1e16,"min_p":0.00001,"top_a":-0.0})"),
       R"(,"temperature":1e-6,"top_p":1e+16,"min_p":0.00001})"},
      {def(R"(,"temperature":-0.0,"frequency_penalty":-0.0})"), R"(,"temperature":-0.0})"},
      {def(R"(,"logit_bias":{"9":5,"10":0,"11":-3}})"), R"(,"logit_bias":{"11":-3,"9":5}})"},
      {def(R"(,"logit_bias":{"5":0}})"), R"(,"logit_bias":{}})"},
      {def(R"(,"logit_bias":{}})"), "}"},
      {def(R"(,"stop":["b","a","b"]})"), R"(,"stop":["a","b"]})"},
      {def(R"(,"stop":["x"]})"), R"(,"stop":"x"})"},
      {def(R"(,"stop":["x","x"]})"), R"(,"stop":["x"]})"},
      {def(R"(,"stop":[]})"), "}"},
      {def(R"(,"stop":""})"), R"(,"stop":""})"},
      {def(R"(,"provider":{"allow_fallbacks":true,"require_parameters":false,"order":[]}})"), "}"},
      {def(R"(,"provider":{"order":["b","a","b"],"only":["b","a","b"],"ignore":[],)"
           R"("quantizations":["fp8","int4","fp8","unknown"],"allow_fallbacks":false}})"),
       R"(,"provider":{"allow_fallbacks":false,"order":["b","a"],"only":["a","b"],)"
       R"("quantizations":["int4","fp8","unknown"]}})"},
      {def(R"(,"reasoning":{}})"), "}"},
      {def(R"(,"reasoning":{"max_tokens":0}})"), "}"},
      {def(R"(,"reasoning":{"summary_verbosity":"auto"}})"), "}"},
      {def(R"(,"reasoning":{"effort":"none"}})"),
       R"(,"reasoning":{"enabled":true,"effort":"none"}})"},
      {def(R"(,"reasoning":{"enabled":false}})"), R"(,"reasoning":{"enabled":false}})"},
      {def(R"(,"reasoning":{"max_tokens":5,"summary_verbosity":"concise"}})"),
       R"(,"reasoning":{"enabled":true,"max_tokens":5,"summary_verbosity":"concise"}})"},
      {def(R"(,"system_prompt":{"content":"","role":"developer"},"context_compression":"middle-out"})"),
       R"(,"system_prompt":{"role":"developer","content":""},"context_compression":"middle-out"})"},
      {def(R"(,"prefix_messages":[{"role":"user","content":"a"},{"role":"user","content":"b"}]})"),
       R"(,"prefix_messages":[{"role":"user","content":"ab"}]})"},
  };
  // Each expectation is `kHead` plus the rest, so a case whose rest is "}" means every key it gave
  // was dropped.
  for (const auto& c : cases)
    EXPECT_EQ(prepared(c.json), std::string(kHead) + c.expected_rest) << c.json;
}

TEST(OpenRouterPrepare, EmptiedLogitBiasDisappearsOnTheSecondPass) {
  // On the first pass the map, emptied by removing its zero weight, stays as {}. On the second
  // pass it is seen as given empty and removed.
  AgentBase a = must_read(def(R"(,"logit_bias":{"5":0}})"));
  a.prepare();
  ASSERT_TRUE(a.logit_bias);
  a.prepare();
  EXPECT_FALSE(a.logit_bias);
}

// The definition is prepared before `validate`, as the rules require. Pairs such as a duplicate
// MCP server together with frequency_penalty 3 show that the earlier rule wins. {"0":100,"1a":0}
// is valid because "1a" carried a zero weight and was erased.
TEST(OpenRouterValidate, FirstFailingRule) {
  struct Case {
    std::string json, expected;  // "" when valid
  } cases[] = {
      {R"({"upstream":"openrouter","model":"","temperature":9})", "`model` string cannot be empty"},
      {def(R"(,"synthetic_reasoning":true})"),
       "`synthetic_reasoning` cannot be true when `output_mode` is \"instruction\""},
      {def(R"(,"synthetic_reasoning":true,"output_mode":"json_schema"})"), ""},
      {def(R"(,"top_logprobs":21})"), "`top_logprobs` must be at most 20"},
      {def(R"(,"top_logprobs":20})"), ""},
      {def(R"(,"mcp_servers":[{"url":"u"},["u",false]],"frequency_penalty":3})"),
       "`mcp_servers` contains duplicate entry: \"u\""},
      {def(R"(,"mcp_servers":[{"url":"u"},["u",true]]})"), ""},
      {def(R"(,"client_kestrune_mcp":{"tools":[["","n","1"]]},"frequency_penalty":3})"),
       "`owner` cannot be empty"},
      {def(R"(,"frequency_penalty":-2.5})"), "`frequency_penalty` must be between -2 and 2"},
      {def(R"(,"logit_bias":{"":1}})"), "`logit_bias` keys cannot be empty"},
      {def(R"(,"logit_bias":{"1a":1,"":1}})"), "`logit_bias` keys cannot be empty"},
      {def(R"(,"logit_bias":{"1a":1}})"), "`logit_bias` keys must be stringified token IDs"},
      {def(R"(,"logit_bias":{"007":1}})"), "`logit_bias` keys cannot have leading zeros"},
      {def(R"(,"logit_bias":{"0":100,"1a":0}})"), ""},
      {def(R"(,"logit_bias":{"1":101}})"), "`logit_bias` values must be between -100 and 100"},
      {def(R"(,"max_completion_tokens":2147483648})"),
       "`max_completion_tokens` must be between 0 and 2147483647"},
      {def(R"(,"presence_penalty":2.1})"), "`presence_penalty` must be between -2 and 2"},
      {def(R"(,"stop":[""]})"), "`stop` string cannot be empty"},
      {def(R"(,"stop":["","a"]})"), "`stop` strings cannot be empty"},
      {def(R"(,"temperature":2.5})"), "`temperature` must be between 0 and 2"},
      {def(R"(,"temperature":2})"), ""},
      {def(R"(,"top_p":-0.1})"), "`top_p` must be between 0 and 1"},
      {def(R"(,"max_tokens":2147483648})"), "`max_tokens` must be between 0 and 2147483647"},
      {def(R"(,"min_p":1.5})"), "`min_p` must be between 0 and 1"},
      {def(R"(,"provider":{"order":["a",""]}})"), "`provider.order` strings cannot be empty"},
      {def(R"(,"provider":{"ignore":[""]}})"), "`provider.ignore` strings cannot be empty"},
      {def(R"(,"reasoning":{"enabled":false,"effort":"low"}})"),
       "`reasoning.enabled` cannot be false if `reasoning.effort` is set"},
      {def(R"(,"reasoning":{"enabled":false,"max_tokens":5}})"),
       "`reasoning.enabled` cannot be false if `reasoning.max_tokens` is set"},
      {def(R"(,"reasoning":{"enabled":false,"summary_verbosity":"detailed"}})"),
       "`reasoning.enabled` cannot be false if `reasoning.summary_verbosity` is set"},
      {def(R"(,"reasoning":{"max_tokens":2147483648}})"),
       "`reasoning.max_tokens` must be at most 2147483647"},
      {def(R"(,"repetition_penalty":3})"), "`repetition_penalty` must be between 0 and 2"},
      {def(R"(,"top_a":2})"), "`top_a` must be between 0 and 1"},
      {def(R"(,"top_k":2147483648})"), "`top_k` must be between 0 and 2147483647"},
      {def(R"(,"system_prompt":{"role":"system","content":""}})"),
       "system_prompt.content must not be empty"},
  };
  for (const auto& c : cases) {
    AgentBase a = must_read(c.json);
    a.prepare();
    EXPECT_EQ(a.validate().value_or(""), c.expected) << c.json;
  }
}

TEST(OpenRouterValidate, NonFiniteNumbers) {
  AgentBase a = must_read(def("}"));
  // NaN cannot be written in JSON, so it is set directly. `prepare` keeps it because NaN never
  // equals the default 1.0.
  a.temperature = std::numeric_limits<double>::quiet_NaN();
  a.prepare();
  EXPECT_EQ(a.validate().value_or(""), "`temperature` must be a finite number");
  a.temperature.reset();
  // -infinity is set after `prepare` and still fails, because the finiteness check does not depend
  // on preparation.
  a.top_a = -std::numeric_limits<double>::infinity();
  EXPECT_EQ(a.validate().value_or(""), "`top_a` must be a finite number");
}

TEST(OpenRouterId, PinnedValues) {
  struct Case {
    std::string json, id;
  } cases[] = {
      {def("}"), "0wuBwne9ombCa00puaQsF3"},
      {def(R"(,"temperature":1,"top_p":1,"frequency_penalty":0,"verbosity":"medium","top_logprobs":1})"),
       "0wuBwne9ombCa00puaQsF3"},
      {def(R"(,"temperature":0.7})"), "33Ha4RlMG17LbuKihUKvTh"},
  };
  for (const auto& c : cases) {
    AgentBase a = must_read(c.json);
    a.prepare();
    EXPECT_EQ(a.id(), c.id) << c.json;
    // `Agent::make` runs no rules; it pairs the base with its own `id()`, so both must match.
    EXPECT_EQ(Agent::make(a).id, c.id);
  }
}

TEST(OpenRouterAgent, ReadsIdAndFlattenedKeys) {
  // `id` and the flattened base keys share one level. The unknown `description` key is read but
  // not written back, and `id` comes first when writing.
  auto v = serde::parse_json(R"({"upstream":"openrouter","id":"x","model":"m","description":"d"})");
  Agent a;
  serde::ReadState st;
  ASSERT_TRUE(serde::read_value(*v, a, st)) << st.error;
  EXPECT_EQ(serde::to_json(a),
            R"({"id":"x","upstream":"openrouter","model":"m","output_mode":"instruction"})");
  v = serde::parse_json(R"({"upstream":"openrouter","model":"m"})");
  EXPECT_FALSE(serde::read_value(*v, a, st));
  EXPECT_EQ(st.error, "missing field `id`");
}

}  // namespace
}  // namespace kestrune::agent::openrouter::agent

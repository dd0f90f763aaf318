#include "serde/json_parse.h"

#include <gtest/gtest.h>

#include "serde/json.h"

namespace kestrune::serde {
namespace {

// The first case's second "a" keeps its first place but takes 3. In the second,
// 18446744073709551616 is one past the 64-bit unsigned maximum, so it becomes a float.
TEST(ParseJson, RoundTripsThroughTheCompactText) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {R"( {"a" : [1, -2, 2.5, 1e2, true, null, "x\u00e9\ud83d\ude00\n"], "a": 3, "b": {}} )",
       "{\"a\":3,\"b\":{}}"},
      {"[18446744073709551615,-9223372036854775808,18446744073709551616]",
       "[18446744073709551615,-9223372036854775808,1.8446744073709552e+19]"},
      {R"(["\"\\\/\b\f\r\t"])", R"(["\"\\/\b\f\r\t"])"},
  };
  for (const auto& c : cases) {
    auto v = parse_json(c.in);
    ASSERT_TRUE(v) << c.in;
    EXPECT_EQ(to_json(*v), c.out);
  }
}

TEST(ParseJson, RejectsWhatIsNotOneValue) {
  const char* bad[] = {"", "01", "1.", "-", "[1,]", "{\"a\"}", "{'a':1}", "\"\x01\"", "\"\\ud800\"",
                       "nul", "[1] x", "\"\xff\"", "1e", "{\"a\":1,}"};
  for (const char* text : bad) EXPECT_FALSE(parse_json(text)) << text;
  // Nesting far beyond the depth bound must be refused.
  EXPECT_FALSE(parse_json(std::string(100000, '[')));
}

TEST(ParseJson, RepeatedKeysTakeTheLastValueOrAreAllKept) {
  const char* text = R"({"a":1,"b":2,"a":3})";
  EXPECT_EQ(to_json(*parse_json(text)), R"({"a":3,"b":2})");
  // With repeated keys kept, all three entries stay in input order, so entry 2 is the later "a".
  const Value kept = *parse_json(text, true);
  ASSERT_EQ(kept.as_map().size(), 3u);
  EXPECT_EQ(kept.as_map()[2].first.as_str(), "a");
  EXPECT_EQ(kept.as_map()[2].second.as_u64(), 3u);
}

}  // namespace
}  // namespace kestrune::serde

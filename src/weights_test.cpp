#include "weights.h"

#include <gtest/gtest.h>

#include "serde/arbitrary.h"
#include "serde/json_parse.h"

namespace kestrune::weights {
namespace {

using kdecimal::Decimal;

Decimal dec(std::string_view json) {
  Decimal d;
  serde::ReadState st;
  EXPECT_TRUE(serde::read_value(*serde::parse_json(json), d, st)) << st.error;
  return d;
}

struct Case {
  const char* json;
  // "error: ..." for a failure, else the pairs as "w/0" or "w/1" joined by spaces.
  const char* expected;
};

std::string render(const Weights& w) {
  std::string out;
  for (const auto& [weight, invert] : w.to_weights_and_invert()) {
    if (!out.empty()) out += ' ';
    out += weight.to_string() + (invert ? "/1" : "/0");
  }
  return out;
}

TEST(Weights, ReadsEitherFormIntoPairs) {
  const Case cases[] = {
      {"[0.5, 1]", "0.5/0 1/0"},
      {"[]", ""},
      {R"([{"weight": 0.5, "invert": true}, {"weight": 0.25}])", "0.5/1 0.25/0"},
      {R"([{"weight": 0.5, "invert": null, "other": "x"}])", "0.5/0"},
      {"[[0.25, true]]", "0.25/1"},
      {R"([1, {"weight": 0.5}])", "error: data did not match any variant of untagged enum Weights"},
      {R"(["0.5"])", "error: data did not match any variant of untagged enum Weights"},
      {R"([{"invert": true}])", "error: data did not match any variant of untagged enum Weights"},
      {R"([{"weight": 0.5, "invert": 1}])",
       "error: data did not match any variant of untagged enum Weights"},
      {R"([{"weight": 0.5, "weight": 0.5}])",
       "0.5/0"},  // JSON text keeps the last of repeated keys
      {"null", "error: data did not match any variant of untagged enum Weights"},
  };
  for (const Case& c : cases) {
    Weights w;
    serde::ReadState st;
    bool ok = serde::read_value(*serde::parse_json(c.json), w, st);
    EXPECT_EQ(ok ? render(w) : "error: " + st.error, c.expected) << c.json;
  }
}

TEST(Weights, RepeatedEntryKeyFailsTheEntryForm) {
  // A buffered Python mapping may repeat keys, unlike parsed JSON.
  serde::Value entry = serde::Value::map({{serde::Value::str("weight"), serde::Value::f64(0.5)},
                                          {serde::Value::str("weight"), serde::Value::f64(0.5)}});
  WeightsEntry e;
  serde::ReadState st;
  EXPECT_FALSE(serde::read_value(entry, e, st));
  EXPECT_EQ(st.error, "duplicate field `weight`");
}

TEST(Weights, WritesInvertOnlyWhenPresent) {
  Weights w;
  w.value.emplace<1>(std::vector<WeightsEntry>{
      {dec("0.5"), true}, {dec("1"), std::nullopt}, {dec("0.25"), false}});
  EXPECT_EQ(serde::to_json(w),
            R"([{"weight":0.5,"invert":true},{"weight":1.0},{"weight":0.25,"invert":false}])");
  w.value.emplace<0>(std::vector<Decimal>{dec("0.5"), dec("2")});
  EXPECT_EQ(serde::to_json(w), "[0.5,2.0]");
}

TEST(Weights, RandomFormFollowsTheHighBitOfTheFirstDraw) {
  // Drawn from the declarations: a 32-bit choice, then flag-led lists.
  // High bit clear, then one decimal, then the end of the list.
  const uint8_t plain[] = {0, 0, 0, 0x7F, 1, 0, 0, 0x80, 0x3F, 0};
  krandom::Builder b1(plain);
  Weights w1 = serde::arbitrary<Weights>(b1);
  ASSERT_EQ(w1.value.index(), 0u);
  EXPECT_EQ(std::get<0>(w1.value).size(), 1u);
  // High bit set, then one entry with invert present and true.
  const uint8_t entries[] = {0, 0, 0, 0x80, 1, 0, 0, 0, 0, 1, 1, 0};
  krandom::Builder b2(entries);
  Weights w2 = serde::arbitrary<Weights>(b2);
  ASSERT_EQ(w2.value.index(), 1u);
  ASSERT_EQ(std::get<1>(w2.value).size(), 1u);
  EXPECT_EQ(std::get<1>(w2.value)[0].invert, std::optional<bool>(true));
  // An exhausted builder still gives an empty plain list.
  krandom::Builder empty({});
  EXPECT_EQ(serde::arbitrary<Weights>(empty), Weights{});
}

}  // namespace
}  // namespace kestrune::weights

// Values: exact number ordering across kinds, deep equality, sorted objects,
// truthiness and structure sharing between copies.
#include "jmespath/value.h"

#include <gtest/gtest.h>

#include <cmath>

#include "jmespath/error.h"
#include "jmespath/json.h"

namespace jmespath {
namespace {

// Each case holds compare_numbers(a, b): -1, 0 or 1 for less, equal or greater, and 2 when NaN
// makes the pair unordered.
TEST(Value, NumbersCompareByExactValueAcrossKinds) {
  // UINT64_MAX is 2^64 - 1, which no double holds; rounded to a double it would equal two_pow_64,
  // so the -1 case shows the exact value is kept.
  const Value u_max = Value::unsigned_integer(UINT64_MAX);
  const Value two_pow_64 = Value::floating(18446744073709551616.0);
  // INT64_MIN is -2^63, which a double holds exactly, so it compares equal to
  // -9223372036854775808.0 and above -1e300.
  const Value i_min = Value::signed_integer(INT64_MIN);
  const struct {
    Value a, b;
    int expected;
  } cases[] = {
      {Value::unsigned_integer(1), Value::floating(1.0), 0},
      {Value::unsigned_integer(1), Value::signed_integer(1), 0},
      {Value::signed_integer(-1), Value::unsigned_integer(0), -1},
      {Value::unsigned_integer(2), Value::floating(1.5), 1},
      {Value::signed_integer(-2), Value::floating(-1.5), -1},
      // 2^53 + 1 has no double; a cast to double would call these equal.
      {Value::unsigned_integer(9007199254740993ull), Value::floating(9007199254740992.0), 1},
      {Value::signed_integer(-9007199254740993ll), Value::floating(-9007199254740992.0), -1},
      {u_max, two_pow_64, -1},
      {u_max, Value::signed_integer(-1), 1},
      {i_min, Value::floating(-9223372036854775808.0), 0},
      {i_min, Value::floating(-1e300), 1},
      {Value::floating(NAN), Value::unsigned_integer(1), 2},
      {Value::unsigned_integer(1), Value::floating(NAN), 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compare_numbers(c.a, c.b), c.expected) << to_json(c.a) << " vs " << to_json(c.b);
    // Swapping the operands flips the sign of an ordered result, while 2 stays 2 both ways, as NaN
    // orders with nothing.
    int reverse = c.expected == 2 ? 2 : -c.expected;
    EXPECT_EQ(compare_numbers(c.b, c.a), reverse) << to_json(c.b) << " vs " << to_json(c.a);
  }
}

// Objects match by key whatever their written order, and numbers by value whatever their kind, but
// array order, extra keys and the JSON type still count.
TEST(Value, DeepEqualityIgnoresNumberKindButNotType) {
  EXPECT_TRUE(equal(parse_json(R"({"a": [1, 2.0], "b": null})"),
                    parse_json(R"({"b": null, "a": [1.0, 2]})")));
  EXPECT_FALSE(equal(parse_json("[1, 2]"), parse_json("[2, 1]")));
  EXPECT_FALSE(equal(parse_json(R"({"a": 1})"), parse_json(R"({"a": 1, "b": 1})")));
  EXPECT_FALSE(equal(parse_json("0"), parse_json("false")));
  EXPECT_FALSE(equal(parse_json(R"("1")"), parse_json("1")));
}

TEST(Value, DeepEqualityIsBounded) {
  Value a = Value::array({});
  // The result is 2001 arrays nested one inside the next, and comparing it must throw Error at
  // this depth.
  for (int i = 0; i < 2000; ++i) a = Value::array({a});
  EXPECT_THROW(equal(a, a), Error);
}

// Odd i wraps v in a one-element array and even i in a one-key object, so the chain is a million
// levels deep; reassigning v releases all of it, and a release that recursed once per level would
// exhaust the stack.
TEST(Value, FreeingADeepValueDoesNotRecursePerLevel) {
  Value v = Value::string("leaf");
  for (int i = 0; i < 1000000; ++i) {
    if (i % 2) {
      v = Value::array({v});
    } else {
      Object o;
      o.insert("k", v);
      v = Value::object(std::move(o));
    }
  }
  v = Value();
  EXPECT_TRUE(v.is_null());
}

TEST(Value, ObjectKeysStaySortedByBytesAndLastInsertWins) {
  Object o;
  // "b" goes in twice; the second insert replaces the first, so four keys stay, ordered by raw
  // bytes: "B" (0x42) < "a" (0x61) < "b" (0x62) < a key whose first byte 0xC3 is above all ASCII.
  for (const char* key : {"b", "\xc3\xa9", "a", "B", "b"}) o.insert(key, Value::string(key));
  std::string keys;
  for (const auto& entry : o) keys += entry.first + ",";
  EXPECT_EQ(keys, "B,a,b,\xc3\xa9,");
  EXPECT_EQ(o.size(), 4u);
  // find gives a pointer to the value, or null when the key is absent.
  ASSERT_NE(o.find("a"), nullptr);
  EXPECT_EQ(o.find("c"), nullptr);
}

TEST(Value, ObjectFromEntriesSortsOnceAndKeepsTheLastOfRepeatedKeys) {
  std::vector<Object::Entry> entries;
  // Each value is its insertion index: b=0, then 1, a=2, B=3, b=4, so the repeated "b" must keep
  // 4, its last value.
  for (const char* key : {"b", "\xc3\xa9", "a", "B", "b"})
    entries.emplace_back(key, Value::integer(entries.size()));
  Object o = Object::from_entries(std::move(entries));
  std::string keys;
  for (const auto& entry : o)
    keys += entry.first + "=" + std::to_string(entry.second.as_unsigned()) + ",";
  EXPECT_EQ(keys, "B=3,a=2,b=4,\xc3\xa9=1,");
}

// Null, false and an empty string, array or object are false; every number, zero included, and
// every non-empty string or container is true.
TEST(Value, Truthiness) {
  const std::pair<const char*, bool> cases[] = {
      {"null", false}, {"false", false}, {"\"\"", false}, {"[]", false},   {"{}", false},
      {"true", true},  {"0", true},      {"0.0", true},   {"\" \"", true}, {"[0]", true},
  };
  for (const auto& [json, truthy] : cases) EXPECT_EQ(parse_json(json).truthy(), truthy) << json;
}

TEST(Value, CopiesShareTheirContents) {
  Value a = parse_json("[[1, 2], {\"k\": \"v\"}]");
  Value b = a;
  // A copy points at the same array storage, not a duplicate of it.
  EXPECT_EQ(&a.as_array(), &b.as_array());
  Value moved = std::move(b);
  EXPECT_TRUE(b.is_null());
  EXPECT_EQ(&moved.as_array(), &a.as_array());
  // Self-assignment must leave the shared contents in place, as the serialized form shows.
  a = a;
  EXPECT_EQ(to_json(a), "[[1,2],{\"k\":\"v\"}]");
}

// A host's data read through a view: texts stay the host's, and a lazy
// container is filled once, on first read, charging the search nothing.
TEST(Value, LazyContainersAreFilledOnceOnFirstRead) {
  struct Host {
    std::vector<std::string> texts{"b", "a"};
    int fills = 0;
  } host;
  // The callback gets the host pointer back as const void* and appends one borrowed string per
  // host text; fills counts how many times any container was filled.
  Value array = Value::lazy_array(&host, [](const void* source, Array& out) {
    auto* h = const_cast<Host*>(static_cast<const Host*>(source));
    ++h->fills;
    for (const std::string& t : h->texts) out.push_back(Value::borrowed_string(t));
  });
  Value object = Value::lazy_object(&host, [](const void* source, Object& out) {
    auto* h = const_cast<Host*>(static_cast<const Host*>(source));
    ++h->fills;
    for (const std::string& t : h->texts) out.insert(t, Value::borrowed_string(t));
  });
  EXPECT_TRUE(array.is_array());
  EXPECT_TRUE(object.is_object());
  // Making the lazy values and asking their type fills nothing.
  EXPECT_EQ(host.fills, 0);
  Value copy = array;
  {
    SearchMeter meter(1);  // filling would exceed it if it were charged
    // The copy shares the unfilled array, so reading it here fills the array for both copy and
    // array.
    EXPECT_TRUE(copy.truthy());
    EXPECT_EQ(object.as_object().size(), 2u);
  }
  // The object's keys come back sorted, a before b, while the array keeps the host's order b, a.
  EXPECT_EQ(to_json(object), R"({"a":"a","b":"b"})");
  EXPECT_EQ(to_json(array), R"(["b","a"])");
  // One fill per container, although each was read several times.
  EXPECT_EQ(host.fills, 2);
  // The borrowed string is the host's own text, at the same address.
  EXPECT_EQ(&array.as_array()[1].as_string(), &host.texts[1]);
  EXPECT_TRUE(equal(array, parse_json(R"(["b","a"])")));
  Value moved = std::move(copy);
  EXPECT_TRUE(copy.is_null());
  EXPECT_EQ(moved.as_array()[0].as_string(), "b");
}

}  // namespace
}  // namespace jmespath

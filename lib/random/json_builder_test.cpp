/*
 * Runs build_json_value with a Traits that builds a small tree type, Json, and renders it as
 * compact text, so each case compares a byte buffer against the JSON it must yield. The Traits
 * insert keeps a repeated key at its first place and replaces its value, which is the contract the
 * builder states for insert. A second test feeds 1 MiB of 0x01 bytes to check that very deep
 * nesting completes, then takes the result apart by hand.
 */
#include "random/json_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <variant>
#include <vector>

namespace krandom {
namespace {

// A minimal JSON value with an insertion-ordered object, written compactly.
struct Json {
  enum Kind { kNull, kBool, kInt, kString, kArray, kObject } kind = kNull;
  bool b = false;
  std::int64_t i = 0;
  std::string s;
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;

  std::string text() const {
    switch (kind) {
      case kNull: return "null";
      case kBool: return b ? "true" : "false";
      case kInt: return std::to_string(i);
      // Strings are quoted without escaping; every text the cases draw ("ok", "a" and the empty
      // key) needs none.
      case kString: return "\"" + s + "\"";
      case kArray: {
        std::string out = "[";
        for (const Json& e : items) {
          // A size above one means an element already follows the bracket, so each element but the
          // first is preceded by a comma; the object case below uses the same test.
          if (out.size() > 1) out += ",";
          out += e.text();
        }
        return out + "]";
      }
      case kObject: {
        std::string out = "{";
        for (const auto& [k, v] : members) {
          if (out.size() > 1) out += ",";
          out += "\"" + k + "\":" + v.text();
        }
        return out + "}";
      }
    }
    // Reached only if kind holds a value outside the enum.
    return "";
  }
};

struct Traits {
  using Value = Json;
  // Sets only the kind; each constructor below then fills the one payload field its kind reads.
  static Json make(Json::Kind kind) {
    Json j;
    j.kind = kind;
    return j;
  }
  static Json null() { return {}; }
  static Json boolean(bool v) {
    Json j = make(Json::kBool);
    j.b = v;
    return j;
  }
  static Json integer(std::int64_t v) {
    Json j = make(Json::kInt);
    j.i = v;
    return j;
  }
  static Json string(std::string v) {
    Json j = make(Json::kString);
    j.s = std::move(v);
    return j;
  }
  static Json array() { return make(Json::kArray); }
  static Json object() { return make(Json::kObject); }
  static void push(Json& a, Json v) { a.items.push_back(std::move(v)); }
  // A linear search by key: a repeat overwrites the value in place, so the key keeps its first
  // position, which is what the last case checks.
  static void insert(Json& o, std::string k, Json v) {
    auto it = std::find_if(o.members.begin(), o.members.end(),
                           [&](const auto& m) { return m.first == k; });
    if (it != o.members.end()) {
      it->second = std::move(v);
    } else {
      o.members.emplace_back(std::move(k), std::move(v));
    }
  }
};

TEST(JsonBuilder, Values) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    const char* expected;
  };
  // Bytes are listed in the order the grammar in json_builder.h draws them, except text lengths,
  // which the object case shows being read from the end of the buffer.
  const Case cases[] = {
      {{}, "null"},
      {{0x00, 0x02, 0x05, 0x00, 0x00, 0x00}, "5"},
      {{0x00, 0x01, 0x01}, "true"},
      {{0x00, 0x06, 0xfe, 0xff, 0xff, 0xff}, "-2"},
      {{0x00, 0x03, 'o', 'k', 0x02}, "\"ok\""},
      {{0x01, 0x01}, "[]"},
      {{0x01, 0x00}, "{}"},
      // [null, [true]]
      {{0x01, 0x01, 0x01, 0x00, 0x00, 0x01, 0x01, 0x01, 0x01, 0x00, 0x01, 0x01, 0x00, 0x00},
       "[null,[true]]"},
      // Keys "", "a", "" with lengths 0, 1, 0 taken from the back: the repeated
      // key stays first and takes the last value.
      {{0x01, 0x00,                                    //
        0x01, 0x00, 0x02, 0x01, 0x00, 0x00, 0x00,      // "": 1
        0x01, 'a', 0x00, 0x02, 0x02, 0x00, 0x00, 0x00,  // "a": 2
        0x01, 0x00, 0x02, 0x03, 0x00, 0x00, 0x00,      // "": 3
        0x00,                                          //
        0x00, 0x01, 0x00},                             // lengths, last used first
       "{\"\":3,\"a\":2}"},
  };
  // Each case gets its own Builder, so no draw carries over from one case to the next.
  for (const Case& c : cases) {
    Builder b(c.bytes);
    EXPECT_EQ(build_json_value<Traits>(b).text(), c.expected);
  }
}

TEST(JsonBuilder, DeepNestingNeedsNoRecursion) {
  // All-ones bytes open an array per three bytes (more, composite, array),
  // the first level taking two: about 350k levels from 1 MiB.
  std::vector<std::uint8_t> bytes(1 << 20, 0x01);
  Builder b(bytes);
  Json value = build_json_value<Traits>(b);
  std::size_t depth = 0;
  for (Json* v = &value; v->kind == Json::kArray && !v->items.empty(); v = &v->items.back()) {
    ++depth;
  }
  // The first level takes two bytes and each further one three, so 1 + (1048576 - 2) / 3 = 1 +
  // 349524 = 349525 levels; the loop counts them by descending through last children while the
  // node is a non-empty array.
  EXPECT_EQ(depth, 1 + ((1u << 20) - 2) / 3);
  // Flatten before destruction so the test's own value type does not recurse.
  std::vector<Json> pending;
  pending.push_back(std::move(value));
  while (!pending.empty()) {
    Json v = std::move(pending.back());
    pending.pop_back();
    // Each child is moved out before v is destroyed at the end of the iteration, so every node
    // dies with empty items and no destructor call descends further.
    for (Json& child : v.items) pending.push_back(std::move(child));
    v.items.clear();
  }
}

}  // namespace
}  // namespace krandom

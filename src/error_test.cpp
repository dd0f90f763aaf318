// Response errors read from JSON text (the buffered rules) and written back;
// the direct Python rules are covered through the test module.
#include "error.h"

#include <gtest/gtest.h>

#include "serde/arbitrary.h"
#include "serde/codec.h"
#include "serde/json_parse.h"

namespace kestrune::error {
namespace {

// Each case reads a JSON text into a ResponseError and compares either the rewritten JSON or the
// read error. In every successful case the written form puts code before message, whatever the
// input order. Unknown keys such as "extra" are dropped, and a nested message object keeps its own
// key order. A two-element array is read by position as code, then message. Values above 65535,
// negatives, booleans and floats such as 1.0 are rejected.
TEST(ResponseError, ReadsAndWritesCodeFirst) {
  struct Case {
    const char* json;
    const char* expected;  // written back, or the error
  } cases[] = {
      {R"({"code":500,"message":"boom"})", R"({"code":500,"message":"boom"})"},
      {R"({"message":"not found","code":404})", R"({"code":404,"message":"not found"})"},
      {R"({"code":0,"message":{"z":[1,{"b":null,"a":2.5}],"a":true},"extra":1})",
       R"({"code":0,"message":{"z":[1,{"b":null,"a":2.5}],"a":true}})"},
      {R"({"code":65535,"message":null})", R"({"code":65535,"message":null})"},
      {R"([7,"x"])", R"({"code":7,"message":"x"})"},
      {R"({"code":1})", "missing field `message`"},
      {R"({"message":"m"})", "missing field `code`"},
      {R"({})", "missing field `code`"},
      {R"({"code":65536,"message":"m"})", "invalid value: integer `65536`, expected u16"},
      {R"({"code":-1,"message":"m"})", "invalid value: integer `-1`, expected u16"},
      {R"({"code":true,"message":"m"})", "invalid type: boolean `true`, expected u16"},
      {R"({"code":1.0,"message":"m"})", "invalid type: floating point `1.0`, expected u16"},
      {R"([7])", "invalid length 1, expected struct ResponseError with 2 elements"},
      {R"([7,"x",1])", "invalid length 3, expected 2 elements in sequence"},
      {R"("boom")", "invalid type: string \"boom\", expected struct ResponseError"},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh target and read state, so an error text from one case cannot leak
    // into the next.
    ResponseError e;
    serde::ReadState st;
    // The parse result is dereferenced without a check, so every case's JSON must be valid text;
    // only the reading step is meant to fail.
    bool ok = serde::read_value(*serde::parse_json(c.json), e, st);
    EXPECT_EQ(ok ? serde::to_json(e) : st.error, c.expected) << c.json;
  }
}

// The tree is built by hand so that it holds "code" twice. Reading must reject the second
// occurrence rather than keep either value.
TEST(ResponseError, RepeatedKeyFails) {
  using serde::Value;
  Value tree = Value::map({{Value::str("code"), Value::u64(1)},
                           {Value::str("message"), Value::null()},
                           {Value::str("code"), Value::u64(2)}});
  ResponseError e;
  serde::ReadState st;
  EXPECT_FALSE(serde::read_value(tree, e, st));
  EXPECT_EQ(st.error, "duplicate field `code`");
}

// Each byte string drives arbitrary<ResponseError> through a krandom::Builder. The empty case
// shows that running out of bytes gives zero values, code 0 and a null message, rather than a
// failure.
TEST(ResponseError, RandomDrawsA16BitCodeThenAJsonMessage) {
  using Bytes = std::vector<uint8_t>;
  struct Case {
    Bytes bytes;
    const char* json;
  } cases[] = {
      {{}, R"({"code":0,"message":null})"},
      {{0x2a}, R"({"code":42,"message":null})"},  // a missing high byte counts as 0
      {{0x94, 0x01, 0x00, 0x03, 'x', 0x01}, R"({"code":404,"message":"x"})"},
      {{0xff, 0xff, 0x01, 0x01, 0x01, 0x00, 0x01, 0x01}, R"({"code":65535,"message":[true]})"},
  };
  for (const Case& c : cases) {
    krandom::Builder b(c.bytes);
    EXPECT_EQ(serde::to_json(serde::arbitrary<ResponseError>(b)), c.json);
  }
}

}  // namespace
}  // namespace kestrune::error

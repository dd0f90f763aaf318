// The JSON reader and writer: number kinds, escapes, nesting bound, float text.
#include "jmespath/json.h"

#include <gtest/gtest.h>

#include <cmath>

#include "jmespath/error.h"

namespace jmespath {
namespace {

// Each case checks both the kind the reader picks and the writer's text, so a change of kind that
// still writes the same digits is caught. For example, "18446744073709551616" is one past the
// unsigned maximum, so it falls to Float and is written in exponent form. "-0" comes back as
// Unsigned 0.
TEST(Json, NumbersKeepTheirKind) {
  const struct {
    const char* text;
    Value::Kind kind;
    const char* written;
  } cases[] = {
      {"0", Value::Kind::Unsigned, "0"},
      {"18446744073709551615", Value::Kind::Unsigned, "18446744073709551615"},
      {"18446744073709551616", Value::Kind::Float, "1.8446744073709552e+19"},
      {"-1", Value::Kind::Signed, "-1"},
      {"-0", Value::Kind::Unsigned, "0"},
      {"-9223372036854775808", Value::Kind::Signed, "-9223372036854775808"},
      {"-9223372036854775809", Value::Kind::Float, "-9.223372036854776e+18"},
      {"1.0", Value::Kind::Float, "1.0"},
      {"1e2", Value::Kind::Float, "100.0"},
      {"0.1", Value::Kind::Float, "0.1"},
      {"1e-5", Value::Kind::Float, "1e-05"},
      {"1e16", Value::Kind::Float, "1e+16"},
      {"123456789012345.5", Value::Kind::Float, "123456789012345.5"},
      {"-2.5E-3", Value::Kind::Float, "-0.0025"},
  };
  for (const auto& c : cases) {
    Value v = parse_json(c.text);
    EXPECT_EQ(v.kind(), c.kind) << c.text;
    EXPECT_EQ(to_json(v), c.written) << c.text;
  }
}

// An exponent beyond the double range gives infinity rather than a parse error, and the writer
// emits such a float as null inside an array.
TEST(Json, HugeExponentsSaturateAndWriteAsNull) {
  EXPECT_TRUE(std::isinf(parse_json("1e400").as_float()));
  EXPECT_EQ(to_json(parse_json("[1e400]")), "[null]");
}

TEST(Json, StringsDecodeEscapesAndSurrogatePairs) {
  EXPECT_EQ(parse_json(R"("a\"\\\/\b\f\n\r\t\u00e9\ud834\udd1e")").as_string(),
            "a\"\\/\b\f\n\r\t\xc3\xa9\xf0\x9d\x84\x9e");
  EXPECT_EQ(to_json(Value::string("q\"\\\n\x01\xc3\xa9")), R"("q\"\\\n\u0001)"
                                                           "\xc3\xa9\"");
}

// Expected offsets are relative to the text; the reader is called with base 10, so each is checked
// plus 10. For example, "[1,]" fails at 3, the ']' where a value was due, and is reported as 13.
// An unterminated string fails at its opening quote.
TEST(Json, MalformedTextFailsWithItsPosition) {
  const std::pair<const char*, size_t> cases[] = {
      {"", 0},      {"[1,]", 3},       {"{\"a\" 1}", 5},   {"01", 1},          {"1.", 2},
      {"tru", 0},   {"[1] x", 4},      {"\"\\ud800\"", 1}, {"\"\\udc00\"", 1}, {"\"a\nb\"", 2},
      {"\"abc", 0}, {"{\"a\":1,}", 7},
  };
  for (const auto& [text, position] : cases) {
    try {
      parse_json(text, 10);
      ADD_FAILURE() << text;
    } catch (const Error& e) {
      // Malformed JSON is a parse error, never a runtime error.
      EXPECT_FALSE(e.is_runtime());
      EXPECT_EQ(e.position(), position + 10) << text;
    }
  }
}

// "b" appears twice and keeps 4, the later value; keys come out sorted at every level.
TEST(Json, ObjectsSortKeysAndKeepTheLastDuplicate) {
  EXPECT_EQ(to_json(parse_json(R"({"b": 1, "a": {"d": 2, "c": 3}, "b": 4})")),
            R"({"a":{"c":3,"d":2},"b":4})");
}

// 200 balanced levels parse, so the nesting bound lies above 200.
TEST(Json, NestingIsBounded) {
  std::string deep(10000, '[');
  EXPECT_THROW(parse_json(deep), Error);
  std::string fine = std::string(200, '[') + std::string(200, ']');
  EXPECT_NO_THROW(parse_json(fine));
}

}  // namespace
}  // namespace jmespath

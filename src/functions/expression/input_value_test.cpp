// Input values read from dynamic JSON values (the form JMESPath results arrive
// in) and written back as compact JSON; the Python form is covered by pytest.
#include "functions/expression/input_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "serde/json_parse.h"

namespace kestrune::functions::expression {
namespace {

using serde::Value;

// Every failed read checked here reports this top-level union text, however deep the offending
// value sits.
constexpr std::string_view kNoVariant =
    "data did not match any variant of untagged enum InputValue";

// Gives nullopt on failure and copies the reader's error into *error when the caller asked for it.
std::optional<InputValue> read(const Value& v, std::string* error = nullptr) {
  InputValue out;
  serde::ReadState st;
  if (!serde::read_value(v, out, st)) {
    if (error) *error = st.error;
    return std::nullopt;
  }
  return out;
}

Value json(std::string_view text) {
  auto v = serde::parse_json(text);
  EXPECT_TRUE(v) << text;
  // A parse failure marks the test failed but still returns a default Value, so the remaining
  // cases still run and report.
  return v ? *v : Value();
}

// The enumerators follow InputValue's variant order, so kind_of is a plain cast of the index;
// reordering either one breaks every expectation below.
enum class Kind { kPart, kObject, kArray, kString, kInteger, kNumber, kBoolean };

Kind kind_of(const InputValue& v) {
  return static_cast<Kind>(v.value.index());
}

// Each case checks the chosen variant and the written form together: 1.0 stays a Number, 2^63 is
// beyond int64_t and becomes the Number written 9.223372036854776e+18, and a part written back
// loses keys it did not read.
TEST(InputValueRead, VariantOrderDecidesWhatAValueIs) {
  struct Case {
    std::string_view input;
    Kind kind;
    std::string_view written;
  } cases[] = {
      {"true", Kind::kBoolean, "true"},
      {"1", Kind::kInteger, "1"},
      {"1.0", Kind::kNumber, "1.0"},
      {"-9223372036854775808", Kind::kInteger, "-9223372036854775808"},
      {"9223372036854775807", Kind::kInteger, "9223372036854775807"},
      {"9223372036854775808", Kind::kNumber, "9.223372036854776e+18"},
      {"18446744073709551615", Kind::kNumber, "1.8446744073709552e+19"},
      {R"("")", Kind::kString, R"("")"},
      {"{}", Kind::kObject, "{}"},
      {"[]", Kind::kArray, "[]"},
      // A map with a content kind and its payload is a part; other keys are lost.
      {R"({"type":"text","text":"hi","extra":1})", Kind::kPart, R"({"type":"text","text":"hi"})"},
      {R"({"type":0,"text":"hi"})", Kind::kPart, R"({"type":"text","text":"hi"})"},
      {R"({"type":"text","text":"hi","y":null})", Kind::kPart, R"({"type":"text","text":"hi"})"},
      {R"({"type":"file","file":{}})", Kind::kPart, R"({"type":"file","file":{}})"},
      {R"({"text":"hi","type":"input_video","video_url":{"url":"v"}})", Kind::kPart,
       R"({"type":"input_video","video_url":{"url":"v"}})"},
      // Without the payload key, or with a kind that is not a content kind, it is an object.
      {R"({"type":"text"})", Kind::kObject, R"({"type":"text"})"},
      {R"({"type":"object","a":1})", Kind::kObject, R"({"type":"object","a":1})"},
      {R"({"type":"audio","text":"x"})", Kind::kObject, R"({"type":"audio","text":"x"})"},
      {R"({"type":"text","text":5})", Kind::kObject, R"({"type":"text","text":5})"},
      // Two-element lists naming a content kind are parts; other lists are arrays.
      {R"(["text","hello"])", Kind::kPart, R"({"type":"text","text":"hello"})"},
      {R"(["image_url",{"url":"u"}])", Kind::kPart,
       R"({"type":"image_url","image_url":{"url":"u"}})"},
      {R"(["file",{}])", Kind::kPart, R"({"type":"file","file":{}})"},
      {R"(["text"])", Kind::kArray, R"(["text"])"},
      {R"(["text","a","b"])", Kind::kArray, R"(["text","a","b"])"},
      {R"(["a","b"])", Kind::kArray, R"(["a","b"])"},
      // Nested values keep member order and kinds.
      {R"({"b":[1,2.5,{"type":"text","text":"t"}],"a":{"c":false}})", Kind::kObject,
       R"({"b":[1,2.5,{"type":"text","text":"t"}],"a":{"c":false}})"},
  };
  for (const auto& c : cases) {
    auto v = read(json(c.input));
    ASSERT_TRUE(v) << c.input;
    EXPECT_EQ(kind_of(*v), c.kind) << c.input;
    // Comparing the written text also shows what the read dropped, such as extra keys beside a
    // content part.
    EXPECT_EQ(serde::to_json(*v), c.written) << c.input;
  }
}

TEST(InputValueRead, NullAnywhereFailsWithTheUnionText) {
  // Null fails the read at any depth, including as the payload of a two-element list that would
  // otherwise be a part.
  for (std::string_view input : {"null", "[1,null]", R"({"a":{"b":null}})", R"(["text",null])"}) {
    std::string error;
    EXPECT_FALSE(read(json(input), &error)) << input;
    EXPECT_EQ(error, kNoVariant) << input;
  }
}

// A non-text key fails the read, byte strings read as text when they are valid UTF-8 (as keys,
// values or a part's list), and an invalid byte such as 0xff fails.
TEST(InputValueRead, KeysMustBeTextAndBytesMustBeUtf8) {
  struct Case {
    Value input;
    std::optional<std::string_view> written;
  } cases[] = {
      {Value::map({{Value::u64(1), Value::str("a")}}), std::nullopt},
      {Value::map({{Value::bytes("k"), Value::bytes("abc")}}), R"({"k":"abc"})"},
      {Value::bytes("abc"), R"("abc")"},
      {Value::bytes("\xff"), std::nullopt},
      {Value::list({Value::bytes("text"), Value::bytes("hi")}), R"({"type":"text","text":"hi"})"},
  };
  for (const auto& c : cases) {
    std::string error;
    auto v = read(c.input, &error);
    if (!c.written) {
      EXPECT_FALSE(v);
      EXPECT_EQ(error, kNoVariant);
    } else {
      ASSERT_TRUE(v) << *c.written;
      EXPECT_EQ(serde::to_json(*v), *c.written);
    }
  }
}

// NaN and infinities are written as null; the quote, newline and control byte 0x01 are escaped,
// while the slash and é are left as they are; 1e-7 and 1e16 are written in exponent form.
TEST(InputValueJson, NonFiniteNumbersAreNullAndTextIsEscaped) {
  InputObject object;
  object.insert("nan", InputValue{std::numeric_limits<double>::quiet_NaN()});
  object.insert("inf", InputValue{-std::numeric_limits<double>::infinity()});
  object.insert("q\"\n", InputValue{InputText("\x01/é")});
  object.insert("small", InputValue{1e-7});
  object.insert("big", InputValue{1e16});
  object.insert("neg", InputValue{int64_t{-5}});
  EXPECT_EQ(serde::to_json(InputValue{object}),
            "{\"nan\":null,\"inf\":null,\"q\\\"\\n\":\"\\u0001/"
            "é\",\"small\":1e-7,\"big\":1e+16,\"neg\":-5}");
}

TEST(InputValueCopy, IsDeepAndKeepsOrder) {
  auto original = read(json(R"({"z":[1,{"y":"a"}],"a":true})"));
  ASSERT_TRUE(original);
  InputValue copy = *original;
  EXPECT_EQ(copy, *original);
  auto& inner = std::get<InputObject>(
      std::get<InputArray>(copy.get_if<InputObject>()->entries[0].second.value)[1].value);
  // Inserting an existing key replaces its value in place: the output shows "y":"b" in the same
  // position.
  inner.insert("y", InputValue{InputText("b")});
  EXPECT_NE(copy, *original);
  // The original still reads "a", so copying duplicated the nested object rather than sharing it.
  EXPECT_EQ(serde::to_json(*original), R"({"z":[1,{"y":"a"}],"a":true})");
  EXPECT_EQ(serde::to_json(copy), R"({"z":[1,{"y":"b"}],"a":true})");
}

// A thousand nested arrays must read and write back unchanged, so the read's nesting bound is at
// least that deep.
TEST(InputValueRead, DeepNestingStaysWithinTheTreeBound) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "[";
  for (int i = 0; i < 1000; ++i) text += "]";
  auto v = read(json(text));
  ASSERT_TRUE(v);
  EXPECT_EQ(serde::to_json(*v), text);
}

}  // namespace
}  // namespace kestrune::functions::expression

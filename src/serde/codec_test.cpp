/*
 * Tests reading dynamic Value trees into typed enums, records, unions and shared lists, and
 * writing the results back as JSON. Each test builds Value inputs with the short helpers, reads
 * them with read_value into a fresh ReadState, and checks either the to_json output or the exact
 * error text left in ReadState. Most tests are tables that pair one input with the expected JSON
 * or message, so any change to error wording fails here.
 */
#include "serde/codec.h"

#include <gtest/gtest.h>

#include "serde/test_records.h"

namespace kestrune::serde {
namespace {

using testing::Content;
using testing::Image;
using testing::Inner;
using testing::Mode;
using testing::Outer;
using testing::Part;
using testing::Text;

// Record whose second field is marked kDefault, so the positional form may stop after the first
// element; the omitted n keeps its initializer, written back as 7.
struct Defaulted {
  std::string a;
  uint64_t n = 7;
  static constexpr std::string_view kName = "Defaulted";
  static constexpr auto fields() {
    return std::tuple(field<&Defaulted::a>("a"), field<&Defaulted::n>("n", kDefault));
  }
};

Value s(const char* x) { return Value::str(x); }
Value m(Value::Map entries) { return Value::map(std::move(entries)); }

// Reads into a value-initialized T and expects failure; the returned text is whatever
// ReadState.error holds, so an unexpected success also fails the test.
template <class T>
std::string read_error(const Value& v) {
  T out{};
  ReadState st;
  EXPECT_FALSE(read_value(v, out, st));
  return st.error;
}

// Expects success and prints the error if not; returning the written JSON makes each expectation
// check reading and writing together.
template <class T>
std::string round_trip(const Value& v) {
  T out{};
  ReadState st;
  EXPECT_TRUE(read_value(v, out, st)) << st.error;
  return to_json(out);
}

// The JSON written back after reading `v`, or the reading's error text.
template <class T>
std::string read_outcome(const Value& v) {
  T out{};
  ReadState st;
  // The caller cannot tell which branch produced the string, so each expected text must be clearly
  // JSON or clearly an error.
  return read_value(v, out, st) ? to_json(out) : st.error;
}

using Level = Enum<"Level", "low", "medium", "high">;

// Compared by name; a name that is not a value would not compile.
static_assert(Level() == "low" && Level::at(1) == "medium" && Level("medium") < Level("high"));

// An enum reads from a name string or from a single-entry map whose key is a name or index and
// whose value is null; with three values, index 2 gives "high" and index 3 is out of range.
TEST(Codec, EnumReadsNamesAndWritesThem) {
  struct Case {
    Value input;
    const char* expected;  // the JSON written back, or the error text
  } cases[] = {
      {s("high"), R"("high")"},
      // Bare bytes are no name; as a map's key they are an identifier like any other.
      {Value::bytes("medium"), "invalid type: byte array, expected string or map"},
      {m({{Value::bytes("medium"), Value::null()}}), R"("medium")"},
      {m({{s("low"), Value::null()}}), R"("low")"},
      {m({{Value::u64(2, 8), Value::null()}}), R"("high")"},
      {s("HIGH"), "unknown variant `HIGH`, expected one of `low`, `medium`, `high`"},
      {m({{Value::u64(3, 8), Value::null()}}), "invalid value: integer `3`, expected variant index 0 <= i < 3"},
      {m({{s("low"), Value::u64(1, 8)}}), "invalid type: integer `1`, expected unit variant"},
      {m({}), "invalid value: map, expected map with a single key"},
      {Value::u64(1, 8), "invalid type: integer `1`, expected string or map"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_outcome<Level>(c.input), c.expected);
}

// Unlike Enum, bare bytes are taken as a name here; an invalid UTF-8 byte appears in the error as
// the replacement character.
TEST(Codec, BytesNamedEnumAlsoReadsNamesGivenAsBytes) {
  using Mode = BytesNamedEnum<"Mode", "instruction", "json_schema">;
  struct Case {
    Value input;
    const char* expected;
  } cases[] = {
      {Value::bytes("json_schema"), R"("json_schema")"},
      {s("instruction"), R"("instruction")"},
      {Value::bytes("tool\xff"),
       "unknown variant `tool\xEF\xBF\xBD`, expected `instruction` or `json_schema`"},
      {Value::u64(0, 8), "invalid type: integer `0`, expected string or map"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_outcome<Mode>(c.input), c.expected);
}

TEST(Codec, SharedListReadsAndWritesAsTheListWithEqualItemsKeptOnce) {
  SharedList<std::string> list;
  ReadState st;
  // The bytes item "a" counts as equal to the string "a", so values holds two strings and order
  // maps each of the five positions to its index: a,a,b,a,b gives 0,0,1,0,1.
  ASSERT_TRUE(read_value(Value::list({s("a"), s("a"), s("b"), Value::bytes("a"), s("b")}), list, st))
      << st.error;
  EXPECT_EQ(list.size(), 5u);
  EXPECT_EQ(list.values(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(list.order(), (std::vector<size_t>{0, 0, 1, 0, 1}));
  EXPECT_EQ(to_json(list), R"(["a","a","b","a","b"])");
  // Only the error text is checked after a failed read, not what the list holds.
  EXPECT_FALSE(read_value(Value::list({s("a"), Value::u64(1, 8)}), list, st));
  EXPECT_EQ(st.error, "invalid type: integer `1`, expected a string");
}

// In map form an unknown key is skipped without its value being checked (here invalid UTF-8
// bytes), an integer key picks a field by position (0 is text, 9 is skipped), and a bytes key is
// matched as a name; in list form a null count is left out of the JSON.
TEST(Codec, RecordForms) {
  EXPECT_EQ(round_trip<Inner>(m({{s("count"), Value::u64(2, 8)}, {s("x"), Value::bytes("\xff")},
                                 {s("text"), s("a")}})),
            R"({"text":"a","count":2})");
  EXPECT_EQ(round_trip<Inner>(Value::list({s("a"), Value::null()})), R"({"text":"a"})");
  EXPECT_EQ(round_trip<Inner>(m({{Value::u64(0, 8), s("a")}, {Value::u64(9, 8), s("skipped")}})),
            R"({"text":"a"})");
  EXPECT_EQ(round_trip<Inner>(m({{Value::bytes("text"), s("a")}})), R"({"text":"a"})");
}

// A list shorter than the record reports the record's field count, while a longer one reports a
// sequence length; 300, negative and floating-point keys are all rejected as identifiers.
TEST(Codec, RecordErrors) {
  struct Case {
    Value input;
    const char* error;
  } cases[] = {
      {m({}), "missing field `text`"},
      {m({{s("text"), s("a")}, {s("text"), s("b")}}), "duplicate field `text`"},
      {m({{s("text"), Value::boolean(true)}}), "invalid type: boolean `true`, expected a string"},
      {m({{s("text"), s("a")}, {s("count"), Value::boolean(true)}}),
       "invalid type: boolean `true`, expected u64"},
      {m({{s("text"), s("a")}, {s("count"), Value::i64(-5, 8)}}),
       "invalid value: integer `-5`, expected u64"},
      {m({{s("text"), s("a")}, {s("count"), Value::f64(1.5)}}),
       "invalid type: floating point `1.5`, expected u64"},
      {m({{s("text"), Value::bytes("\xff")}}), "invalid value: byte array, expected a string"},
      {m({{Value::u64(300, 16), s("a")}}), "invalid type: integer `300`, expected field identifier"},
      {m({{Value::i64(-1, 8), s("a")}}), "invalid type: integer `-1`, expected field identifier"},
      {m({{Value::f64(0), s("a")}}), "invalid type: floating point `0.0`, expected field identifier"},
      {Value::list({s("a")}), "invalid length 1, expected struct Inner with 2 elements"},
      {Value::list({s("a"), Value::null(), s("c")}), "invalid length 3, expected 2 elements in sequence"},
      {s("x"), "invalid type: string \"x\", expected struct Inner"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<Inner>(c.input), c.error);
}

TEST(Codec, PositionalFormMayLeaveOffTrailingDefaults) {
  EXPECT_EQ(round_trip<Defaulted>(Value::list({s("x")})), R"({"a":"x","n":7})");
  // An empty list still fails because a has no default.
  EXPECT_EQ(read_error<Defaulted>(Value::list({})), "invalid length 0, expected struct Defaulted with 2 elements");
}

// Leftover entries reach the flattened part only by name: the integer key 0 is not taken as text,
// and the list form is rejected outright.
TEST(Codec, FlattenTakesLeftoverEntriesByNameOnly) {
  EXPECT_EQ(round_trip<Outer>(m({{s("text"), s("a")}, {s("flag"), Value::boolean(true)}})),
            R"({"flag":true,"text":"a"})");
  EXPECT_EQ(read_error<Outer>(m({{Value::u64(0, 8), s("a")}})), "missing field `text`");
  EXPECT_EQ(read_error<Outer>(Value::list({})), "invalid type: sequence, expected struct Outer");
}

// Content tries its variants without a tag, Part chooses one by its type entry or by a leading
// index in list form, and an absent image detail is written as null.
TEST(Codec, Unions) {
  EXPECT_EQ(round_trip<Content>(s("hi")), R"("hi")");
  EXPECT_EQ(round_trip<Content>(Value::list({m({{s("type"), s("image")}, {s("url"), s("u")}}),
                                             Value::list({Value::u64(0, 8), s("t")})})),
            R"([{"type":"image","url":"u","detail":null},{"type":"text","text":"t"}])");
  EXPECT_EQ(round_trip<Mode>(s("auto")), R"("auto")");
  EXPECT_EQ(round_trip<Mode>(m({{s("named"), s("x")}})), R"({"named":"x"})");

  struct Case {
    Value input;
    const char* error;
  } cases[] = {
      {m({{s("url"), s("u")}}), "missing field `type`"},
      {m({{s("type"), s("text")}, {s("type"), s("text")}}), "duplicate field `type`"},
      {m({{s("type"), s("video")}}), "unknown variant `video`, expected `text` or `image`"},
      {m({{s("type"), Value::u64(7, 8)}}), "invalid value: integer `7`, expected variant index 0 <= i < 2"},
      {m({{s("type"), Value::boolean(true)}}), "invalid type: boolean `true`, expected variant identifier"},
      {s("a"), "invalid type: string \"a\", expected internally tagged enum Part"},
      {Value::list({}), "missing field `type`"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error<Part>(c.input), c.error);
  // When no variant fits, the untagged union reports one general message instead of the inner
  // missing-field error.
  EXPECT_EQ(read_error<Content>(Value::list({m({{s("type"), s("text")}})})),
            "data did not match any variant of untagged enum Content");
}

TEST(Codec, DynamicValueRejectsBytesAndNonTextKeys) {
  EXPECT_EQ(read_error<Value>(Value::list({Value::bytes("a")})),
            "invalid type: byte array, expected any valid JSON value");
  EXPECT_EQ(read_error<Value>(m({{Value::u64(1, 8), Value::null()}})),
            "invalid type: integer `1`, expected a string");
  // A repeated key keeps its first position but takes the last value, and a float 2 is written as
  // 2.0.
  EXPECT_EQ(round_trip<Value>(m({{s("a"), Value::u64(1)}, {s("b"), Value::f64(2)}, {s("a"), Value::null()}})),
            R"({"a":null,"b":2.0})");
}

}  // namespace
}  // namespace kestrune::serde

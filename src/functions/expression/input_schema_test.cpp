// Input schemas read from the value tree and written as compact JSON, the
// standalone object-schema reader with its own texts, and validation.
#include "functions/expression/input_schema.h"

#include <gtest/gtest.h>

#include "serde/json_parse.h"

namespace kestrune::functions::expression {
namespace {

// The error text, after read_back's prefix, when no schema kind accepts the input.
constexpr std::string_view kNoSchema =
    "data did not match any variant of untagged enum InputSchema";

serde::Value json(std::string_view text) {
  // Repeated keys are kept rather than merged, so the readers see both and can reject a duplicate
  // field, as several cases below expect.
  auto v = serde::parse_json(text, /*keep_repeated_keys=*/true);
  EXPECT_TRUE(v) << text;
  // On a parse failure the expectation fails, and a default Value is returned so the remaining
  // cases still run.
  return v ? *v : serde::Value();
}

// The compact JSON of what `text` reads as, or the reading error.
template <class T>
std::string read_back(std::string_view text) {
  // out starts default-constructed. read_value either fills it or leaves its reason in st.error.
  T out;
  serde::ReadState st;
  // A failed read becomes the reader's error text behind an error prefix, so success and failure
  // compare as a single string.
  if (!serde::read_value(json(text), out, st)) return "error: " + st.error;
  // Success writes the value back as compact JSON. This shows which fields were dropped or
  // normalised and the order in which fields are written.
  return serde::to_json(out);
}

// Reads a schema that a test relies on. A failed read fails the test, but the default-constructed
// out is still returned.
InputSchema schema(std::string_view text) {
  InputSchema out;
  serde::ReadState st;
  EXPECT_TRUE(serde::read_value(json(text), out, st)) << text << ": " << st.error;
  return out;
}

// Reads an input value from JSON in the same way that schema reads a schema.
InputValue value(std::string_view text) {
  InputValue out;
  serde::ReadState st;
  EXPECT_TRUE(serde::read_value(json(text), out, st)) << text << ": " << st.error;
  return out;
}

// Each case is read as InputSchema and written back. Kinds are tried in declaration order, so the
// case that also holds anyOf keeps only anyOf. Output follows field order rather than input order,
// and absent optional fields are omitted. An integer bound of 1.0 or 2^63, a negative or
// fractional minItems, a capitalised tag, a map tag with an unknown key and a repeated type key
// all fail every kind. A list form must give every field by position, so ["image"] fails.
TEST(InputSchemaRead, KindsAreTriedInOrderAndWrittenInFieldOrder) {
  // Matches the prefix that read_back adds to a reading error.
  std::string no_schema = "error: " + std::string(kNoSchema);
  struct Case {
    std::string_view input;
    std::string expected;
  } cases[] = {
      {R"({"type":"object","properties":{}})", R"({"type":"object","properties":{}})"},
      {R"({"type":"object"})", no_schema},
      {R"({"anyOf":[{"type":"string"}],"description":"d","type":"object","properties":{}})",
       R"({"anyOf":[{"type":"string"}]})"},
      {R"({"anyOf":[]})", R"({"anyOf":[]})"},
      {R"({"type":"integer","minimum":1.0})", no_schema},
      {R"({"type":"integer","minimum":-9223372036854775808,"maximum":0})",
       R"({"type":"integer","minimum":-9223372036854775808,"maximum":0})"},
      {R"({"type":"integer","maximum":9223372036854775808})", no_schema},
      {R"({"type":"number","minimum":1})", R"({"type":"number","minimum":1.0})"},
      {R"({"type":"number","maximum":1e300,"minimum":-0.5})",
       R"({"type":"number","minimum":-0.5,"maximum":1e+300})"},
      {R"({"type":"array","items":{"type":"boolean"},"minItems":-1})", no_schema},
      {R"({"type":"array","items":{"type":"boolean"},"minItems":null,"maxItems":18446744073709551615})",
       R"({"type":"array","maxItems":18446744073709551615,"items":{"type":"boolean"}})"},
      {R"({"type":"array","items":{"type":"boolean"},"minItems":2.0})", no_schema},
      {R"({"type":"array"})", no_schema},
      {R"({"type":"string","enum":[],"extra":5})", R"({"type":"string","enum":[]})"},
      {R"({"type":"string","enum":["b","a","b"],"description":"x"})",
       R"({"type":"string","description":"x","enum":["b","a","b"]})"},
      {R"({"type":"object","properties":{"b":{"type":"video"},"a":{"type":"audio"}},"required":["z","b","z"]})",
       R"({"type":"object","properties":{"b":{"type":"video"},"a":{"type":"audio"}},"required":["z","b","z"]})"},
      {R"({"type":"Object","properties":{}})", no_schema},
      {R"({"type":{"image":null}})", R"({"type":"image"})"},
      {R"({"type":{"0":null}})", no_schema},
      {R"({"type":"file","description":null})", R"({"type":"file"})"},
      {R"({"type":"boolean","type":"boolean"})", no_schema},
      // List forms: every field by position, exactly as many as the record has.
      {R"(["image",null])", R"({"type":"image"})"},
      {R"(["image"])", no_schema},
      {R"(["string",null,["a","b"]])", R"({"type":"string","enum":["a","b"]})"},
      {R"(["array",null,1,null,["boolean",null]])",
       R"({"type":"array","minItems":1,"items":{"type":"boolean"}})"},
      {R"([[["integer",null,null,null]]])", R"({"anyOf":[{"type":"integer"}]})"},
      {R"(["object","d",{"a":["number",null,null,null]},null])",
       R"({"type":"object","description":"d","properties":{"a":{"type":"number"}}})"},
      {"null", no_schema},
  };
  // Each mismatch prints its input so the failing case can be found.
  for (const auto& c : cases) EXPECT_EQ(read_back<InputSchema>(c.input), c.expected) << c.input;
}

TEST(InputSchemaRead, NonFiniteNumberBoundsAreWrittenAsNull) {
  // The empty braces build the type tag, followed by no description, a NaN minimum and an infinite
  // maximum.
  InputSchema s{NumberInputSchema{{},
                                  std::nullopt,
                                  std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity()}};
  // JSON has no NaN or infinity, so the writer emits null for both bounds instead.
  EXPECT_EQ(serde::to_json(s), R"({"type":"number","minimum":null,"maximum":null})");
}

// Reading ObjectInputSchema on its own, rather than through the untagged union, reports its
// specific texts. These cover missing, unknown, duplicate and wrongly typed fields and list forms
// of the wrong length. A nested unreadable property still yields the union's generic text.
TEST(ObjectInputSchemaRead, ReportsItsOwnTexts) {
  struct Case {
    std::string_view input;
    std::string_view expected;
  } cases[] = {
      {R"({"type":"object","properties":{"a":{"type":"string"}},"required":["a"]})",
       R"({"type":"object","properties":{"a":{"type":"string"}},"required":["a"]})"},
      {R"({})", "error: missing field `type`"},
      {R"({"properties":{}})", "error: missing field `type`"},
      {R"({"type":"object"})", "error: missing field `properties`"},
      {R"({"type":"string","properties":{}})",
       "error: unknown variant `string`, expected `object`"},
      {R"({"type":"object","properties":{},"properties":{}})",
       "error: duplicate field `properties`"},
      {"5", "error: invalid type: integer `5`, expected struct ObjectInputSchema"},
      {R"(["object",null])",
       "error: invalid length 2, expected struct ObjectInputSchema with 4 elements"},
      {R"(["object",null,{},null,1])", "error: invalid length 5, expected 4 elements in sequence"},
      {R"({"type":"object","properties":[]})", "error: invalid type: sequence, expected a map"},
      {R"({"type":"object","properties":{"a":{"type":"x"}}})",
       "error: data did not match any variant of untagged enum InputSchema"},
      {R"({"type":"object","properties":{},"required":"a"})",
       R"(error: invalid type: string "a", expected a sequence)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(read_back<ObjectInputSchema>(c.input), c.expected) << c.input;
}

// A copy must duplicate the boxed subschemas, so changing the copy's items leaves the original
// untouched. Properties keep their insertion order, with z before a.
TEST(InputSchemaCopy, IsDeepAndKeepsPropertyOrder) {
  InputSchema original =
      schema(R"({"type":"object","properties":{"z":{"type":"array","items":{"type":"string"}},
                                    "a":{"type":"integer"}}})");
  InputSchema copy = original;
  // Before any change, the copy compares equal to the original.
  EXPECT_EQ(copy, original);
  // entries[0] is z, the first declared property; the chain reaches its array kind and
  // dereferences the boxed items schema.
  auto& items = *std::get<ArrayInputSchema>(
                     std::get<ObjectInputSchema>(copy.value).properties.entries[0].second.value)
                     .items;
  // Replacing the copy's string items with a boolean schema must not show through in the original.
  items = schema(R"({"type":"boolean"})");
  EXPECT_NE(copy, original);
  // The original still writes string items and the z-then-a order, which proves the copy was deep.
  EXPECT_EQ(
      serde::to_json(original),
      R"({"type":"object","properties":{"z":{"type":"array","items":{"type":"string"}},"a":{"type":"integer"}}})");
}

// Each case reads a schema and a value from JSON and compares validate_input with the expected
// answer. Comments group the cases by kind, covering bounds, ordering and the content parts that
// look like objects.
TEST(InputSchemaValidate, AnswersByKind) {
  struct Case {
    std::string_view schema;
    std::string_view value;
    bool matches;
  } cases[] = {
      // Objects: undeclared members are never looked at, `required` counts only for
      // declared properties, and the value's member order does not matter.
      {R"({"type":"object","properties":{},"required":["a"]})", "{}", true},
      {R"({"type":"object","properties":{},"required":["a"]})", R"({"b":1})", true},
      {R"({"type":"object","properties":{"a":{"type":"integer"}}})", "{}", true},
      {R"({"type":"object","properties":{"a":{"type":"integer"}}})", R"({"z":"x","a":1})", true},
      {R"({"type":"object","properties":{"a":{"type":"integer"}}})", R"({"a":"1"})", false},
      {R"({"type":"object","properties":{"a":{"type":"integer"}},"required":["a"]})", "{}", false},
      {R"({"type":"object","properties":{"a":{"type":"integer"},"b":{"type":"string"}},"required":["b"]})",
       R"({"b":"x","a":2})", true},
      {R"({"type":"object","properties":{}})", "[]", false},
      // A content part is never an object, even with the declared keys.
      {R"({"type":"object","properties":{"type":{"type":"string"},"text":{"type":"string"}}})",
       R"({"type":"text","text":"hi"})", false},
      {R"({"type":"object","properties":{"type":{"type":"string"}}})", R"({"type":"object"})",
       true},
      // Arrays: inclusive bounds, every element.
      {R"({"type":"array","items":{"type":"string"},"minItems":2,"maxItems":2})", R"(["a","b"])",
       true},
      {R"({"type":"array","items":{"type":"string"},"minItems":2,"maxItems":2})", R"(["a"])",
       false},
      {R"({"type":"array","items":{"type":"string"},"minItems":2,"maxItems":2})",
       R"(["a","b","c"])", false},
      {R"({"type":"array","items":{"type":"string"},"minItems":2,"maxItems":2})", R"(["a",1])",
       false},
      {R"({"type":"array","items":{"anyOf":[]}})", "[]", true},
      {R"({"type":"array","items":{"anyOf":[]},"minItems":0})", "[]", true},
      {R"({"type":"array","items":{"type":"string"},"minItems":3,"maxItems":1})", R"(["a","b"])",
       false},
      {R"({"type":"array","items":{"type":"string"}})", R"({"a":1})", false},
      // Strings: `enum` byte for byte; an empty `enum` matches nothing.
      {R"({"type":"string","enum":[]})", R"("")", false},
      {R"({"type":"string"})", R"("")", true},
      {R"({"type":"string","enum":["a","é"]})", R"("é")", true},
      {R"({"type":"string","enum":["a"]})", R"("A")", false},
      {R"({"type":"string"})", "1", false},
      // Integers: integral finite numbers count, saturated into 64 bits.
      {R"({"type":"integer","minimum":0,"maximum":10})", "0", true},
      {R"({"type":"integer","minimum":0,"maximum":10})", "10", true},
      {R"({"type":"integer","minimum":0,"maximum":10})", "10.0", true},
      {R"({"type":"integer","minimum":0,"maximum":10})", "11", false},
      {R"({"type":"integer","minimum":0,"maximum":10})", "-1", false},
      {R"({"type":"integer","minimum":0,"maximum":10})", "2.5", false},
      {R"({"type":"integer","minimum":0,"maximum":10})", "true", false},
      {R"({"type":"integer"})", "1e19", true},
      {R"({"type":"integer","maximum":9223372036854775807})", "1e300", true},
      {R"({"type":"integer","minimum":-9223372036854775808})", "-1e300", true},
      {R"({"type":"integer","minimum":-9223372036854775807})", "-1e300", false},
      {R"({"type":"integer"})", "9223372036854775808", true},
      {R"({"type":"integer","maximum":0})", "9223372036854775808", false},
      {R"({"type":"integer"})", "-0.0", true},
      // Numbers: integers convert; NaN values and bounds compare false.
      {R"({"type":"number","maximum":1})", "1", true},
      {R"({"type":"number","maximum":1})", "1.0", true},
      {R"({"type":"number","maximum":1})", "1.5", false},
      {R"({"type":"number","minimum":0})", "-1", false},
      {R"({"type":"number","minimum":9007199254740993})", "9007199254740993", true},
      {R"({"type":"number"})", R"("1")", false},
      // Booleans and media kinds.
      {R"({"type":"boolean"})", "0", false},
      {R"({"type":"boolean"})", "1", false},
      {R"({"type":"boolean"})", "false", true},
      {R"({"type":"image"})", R"({"type":"image_url","image_url":{"url":"u","detail":"high"}})",
       true},
      {R"({"type":"image"})", R"({"type":"file","file":{}})", false},
      {R"({"type":"audio"})", R"({"type":"input_audio","input_audio":{"data":"d","format":"mp3"}})",
       true},
      {R"({"type":"video"})", R"({"type":"input_video","video_url":{"url":"v"}})", true},
      {R"({"type":"video"})", R"({"type":"video_url","video_url":{"url":"v"}})", true},
      {R"({"type":"file"})", R"(["file",{}])", true},
      {R"({"type":"file"})", R"({"type":"file"})", false},
      // Text parts are neither strings nor media.
      {R"({"type":"string"})", R"({"type":"text","text":"hi"})", false},
      {R"({"anyOf":[{"type":"string"},{"type":"object","properties":{}},{"type":"image"}]})",
       R"({"type":"text","text":"hi"})", false},
      // anyOf: any alternative; none when empty.
      {R"({"anyOf":[]})", "1", false},
      {R"({"anyOf":[{"type":"string"},{"type":"integer"}]})", R"("x")", true},
      {R"({"anyOf":[{"type":"string"},{"type":"integer"}]})", "3", true},
      {R"({"anyOf":[{"type":"string"},{"type":"integer"}]})", "3.5", false},
  };
  // The schema and value are read fresh for each case, so cases do not affect one another.
  for (const auto& c : cases) {
    // The message shows both texts, so a failing pair can be found among the many cases.
    EXPECT_EQ(schema(c.schema).validate_input(value(c.value)), c.matches)
        << c.schema << " / " << c.value;
  }
}

// Uses values and bounds that JSON cannot express, such as NaN and infinities, so number schemas
// are built directly.
TEST(InputSchemaValidate, NonFiniteValuesAndBounds) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // lo and hi become minimum and maximum; nullopt leaves that side unbounded.
  auto number = [](std::optional<double> lo, std::optional<double> hi) {
    return InputSchema{NumberInputSchema{{}, std::nullopt, lo, hi}};
  };
  // The integer schema has no bounds, so only finiteness and integrality decide it.
  InputSchema integer = schema(R"({"type":"integer"})");
  struct Case {
    InputSchema schema;
    double x;
    bool matches;
  } cases[] = {
      {number(0, 1), kNaN, true},
      {number(kNaN, kNaN), 5, true},
      {number(0, std::nullopt), -kInf, false},
      {number(std::nullopt, kInf), kInf, true},
      {number(-kInf, kInf), 0, true},
      {integer, kNaN, false},
      {integer, kInf, false},
      {integer, -kInf, false},
  };
  // A NaN value passes any number bounds, because every comparison with it is false, but it fails
  // integer because it is not finite. -inf fails a minimum of 0, and +inf passes a maximum of
  // +inf.
  for (const auto& c : cases) EXPECT_EQ(c.schema.validate_input(InputValue{c.x}), c.matches) << c.x;
}

}  // namespace
}  // namespace kestrune::functions::expression

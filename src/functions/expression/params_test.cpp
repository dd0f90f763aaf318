// Task outputs: reading, writing, decimal arithmetic, the output specials and
// the root's JMESPath and Starlark forms.
#include "functions/expression/params.h"

#include <gtest/gtest.h>

#include "decimal/float_conversion.h"
#include "functions/expression/test_support.h"

namespace kestrune::functions::expression {
namespace {

using testing::evaluate_text;
using testing::input;
using testing::json;
using testing::read_json;

DecimalVector decimals(std::string_view text) {
  // Reads a JSON list through the decimal reader, so the cases can write their numbers as JSON
  // text.
  return read_json<DecimalVector>(text);
}

// The value without trailing fractional zeros: 0.80 and 0.8 are one result.
std::string plain(const Decimal& d) {
  std::string s = d.to_string();
  // Only a string with a point is trimmed; without this check, an integer such as "100" would lose
  // its zeros.
  if (s.find('.') == std::string::npos) return s;
  while (s.back() == '0') s.pop_back();
  // Removes the point left bare by the trimming, as in "1.000" to "1." to "1".
  if (s.back() == '.') s.pop_back();
  return s;
}

// Renders a result as "[a,b]" of plain values, or "overflow" when it is empty, so one string
// compares both outcomes.
std::string text_of(const std::optional<DecimalVector>& v) {
  if (!v) return "overflow";
  std::string out;
  for (const Decimal& d : *v) out += (out.empty() ? "" : ",") + plain(d);
  return "[" + out + "]";
}

TEST(TaskOutputArithmetic, L1NormalizeDividesBySumOfMagnitudes) {
  // [0] and [0.5] both give [1]: the first through the zero-sum case (1/1), the second through
  // 0.5/0.5. The sum 7e28 + 7e28 = 1.4e29 exceeds the 2^96 bound given in the header.
  const std::pair<const char*, const char*> cases[] = {
      {"[]", "[]"},
      {"[1, 3]", "[0.25,0.75]"},
      {"[-1, 1]", "[-0.5,0.5]"},
      {"[0, 0, 0]",
       "[0.3333333333333333333333333333,0.3333333333333333333333333333,0."
       "3333333333333333333333333333]"},
      {"[0]", "[1]"},
      {"[0.5]", "[1]"},
      // The sum leaves the decimal range.
      {"[7e28, 7e28]", "overflow"},
  };
  for (const auto& [in, expected] : cases)
    EXPECT_EQ(text_of(params::l1_normalize(decimals(in))), expected) << in;
}

TEST(TaskOutputArithmetic, WeightedSumDividesEachWeightBeforeMultiplying) {
  // [0, 3, 3, 0] gives 3 × 0.3333333333333333333333333333 + 3 × 0.6666666666666666666666666667 =
  // 0.9999999999999999999999999999 + 2.0000000000000000000000000001, which is exactly 3. [7e28,
  // 7e28, 7e28] overflows at 3.5e28 + 7e28.
  const std::pair<const char*, const char*> cases[] = {
      {"[]", "0"},
      {"[0.7]", "0.7"},
      {"[0.2, 0.8]", "0.8"},
      {"[1, 0, 0]", "0"},
      {"[0, 0, 1]", "1"},
      {"[0.25, 0.5, 0.25]", "0.5"},
      {"[0.2, 0.3, 0.5]", "0.65"},
      // 1/3 and 2/3 are rounded to 28 places before they multiply.
      {"[0, 3, 3, 0]", "3"},
      {"[0, 1, 0, 0]", "0.3333333333333333333333333333"},
      {"[0, 0, 1, 0]", "0.6666666666666666666666666667"},
      {"[7e28, 7e28, 7e28]", "overflow"},
  };
  for (const auto& [in, expected] : cases) {
    std::optional<Decimal> sum = params::weighted_sum(decimals(in));
    EXPECT_EQ(sum ? plain(*sum) : "overflow", expected) << in;
  }
}

// One row of the specials table. `expected` is the text evaluate_text yields: "one" followed by
// the result's JSON, or an error message.
struct OutputCase {
  const char* special;
  const char* output;  // compact JSON of the task output, or "" for none
  const char* expected;
};

TEST(OutputSpecials, AnswerByShapeAndFailOtherwise) {
  // l1 normalization passes a scalar or an error through unchanged, while the weighted sum rejects
  // both. "input" and the other specials are not answered here.
  const OutputCase cases[] = {
      {"output", "[[1,2],[]]", "one [[1.0,2.0],[]]"},
      {"output", "{\"error\":{\"b\":1}}", "one {\"error\":{\"b\":1}}"},
      {"task_output_l1_normalized", "[[1,1],[],[2]]", "one [[0.5,0.5],[],[1.0]]"},
      {"task_output_l1_normalized", "[[0,0],[1,3],[]]", "one [[0.5,0.5],[0.25,0.75],[]]"},
      {"task_output_l1_normalized", "0.4", "one 0.4"},
      {"task_output_l1_normalized", "{\"error\":\"x\"}", "one {\"error\":\"x\"}"},
      {"task_output_weighted_sum", "[[0,1],[1,0]]", "one [1.0,0.0]"},
      {"task_output_weighted_sum", "[[0,0],[1,3],[]]", "one [0.0,3.0,0.0]"},
      {"task_output_weighted_sum", "[0.2,0.3,0.5]", "one 0.65"},
      {"task_output_weighted_sum", "0.4", "unsupported special expression"},
      {"task_output_weighted_sum", "{\"error\":1}", "unsupported special expression"},
      {"output", "", "unsupported special expression"},
      {"input", "0.5", "unsupported special expression"},
      {"input_items_output_length", "0.5", "unsupported special expression"},
      {"task_output_l1_normalized", "[[7e28,7e28]]", "decimal overflow in task output arithmetic"},
      {"task_output_weighted_sum", "[7e28,7e28,7e28]",
       "decimal overflow in task output arithmetic"},
  };
  InputValue in = input("{}");
  for (const OutputCase& c : cases) {
    // The special is read from its JSON string form, so the table names the specials as that form
    // spells them.
    Special special = read_json<Special>("\"" + std::string(c.special) + "\"");
    std::optional<TaskOutputOwned> owned;
    // An empty output string tests false at its first character and leaves the root without an
    // output.
    if (*c.output) owned = read_json<TaskOutputOwned>(c.output);
    Params params{&in};
    // The view borrows from `owned`, which lives until the end of this iteration.
    if (owned) params.output = TaskOutputRef::of(*owned);
    EXPECT_EQ(evaluate_text<TaskOutputOwned>(Expression::special(special), params), c.expected)
        << c.special << " " << c.output;
    // A borrowed output held in a TaskOutput answers alike.
    if (owned) {
      // Wraps the same view as a borrowed TaskOutput; view() hands it back unchanged, so both
      // evaluations must print alike.
      TaskOutput held{TaskOutputRef::of(*owned)};
      params.output = held.view();
      EXPECT_EQ(evaluate_text<TaskOutputOwned>(Expression::special(special), params), c.expected);
    }
  }
}

TEST(TaskOutputOwned, ReadsTheFirstShapeThatFitsAndWritesCompactJson) {
  // Shapes are tried as Scalar, Vector, Vectors, Err. So "[]" is an empty vector, "[[]]" fits only
  // Vectors, and "[[0.1], 0.2]" fits none. Integers are written with ".0", keys other than "error"
  // are dropped, and neither a quoted number nor 1e30 reads as any shape.
  const std::pair<const char*, const char*> cases[] = {
      {"0.5", "0.5"},
      {"1", "1.0"},
      {"0.30000000000000004", "0.3"},
      {"[0.2, 0.8]", "[0.2,0.8]"},
      {"[1, 2]", "[1.0,2.0]"},
      {"[]", "[]"},
      {"[[]]", "[[]]"},
      {"[[0.1, 0.9], []]", "[[0.1,0.9],[]]"},
      {"{\"error\": \"boom\", \"code\": 3}", "{\"error\":\"boom\"}"},
      {"{\"error\": null, \"note\": 1}", "{\"error\":null}"},
      {"{\"error\": true}", "{\"error\":true}"},
      {"\"0.5\"", "!"},
      {"true", "!"},
      {"null", "!"},
      {"[[0.1], 0.2]", "!"},
      {"[1, [2]]", "!"},
      {"{}", "!"},
      {"{\"err\": 1}", "!"},
      {"[\"boom\"]", "!"},
      {"1e30", "!"},
  };
  for (const auto& [text, expected] : cases) {
    TaskOutputOwned out;
    serde::ReadState st;
    bool ok = serde::read_value(json(text), out, st);
    // "!" marks text that must fail with the untagged-union message.
    if (std::string(expected) == "!") {
      EXPECT_FALSE(ok) << text;
      EXPECT_EQ(st.error, "data did not match any variant of untagged enum TaskOutputOwned")
          << text;
    } else {
      ASSERT_TRUE(ok) << text << ": " << st.error;
      EXPECT_EQ(serde::to_json(out), expected) << text;
    }
  }
}

// A record with one required task output field, used to check the wording of a missing member.
struct Holder {
  TaskOutputOwned output;
  static constexpr std::string_view kName = "Holder";
  static constexpr auto fields() { return std::tuple(serde::field<&Holder::output>("output")); }
};

TEST(TaskOutputOwned, AMissingRequiredMemberNamesTheField) {
  Holder h;
  serde::ReadState st;
  EXPECT_FALSE(serde::read_value(json("{}"), h, st));
  EXPECT_EQ(st.error, "missing field `output`");
}

// The root (input, task output, map index) as each language sees it: JMESPath
// with sorted keys and wrapped errors, Starlark as module variables in the
// input's own order.
TEST(ParamsRoot, EachLanguageSeesItInItsOwnForm) {
  struct Case {
    const char* input;
    const char* output;  // "" for none
    std::optional<uint64_t> map;
    Expression expression;
    const char* expected;
  };
  const auto jp = Expression::jmespath;
  const auto sl = Expression::starlark;
  // JMESPath prints keys sorted, with null for a missing output or map, and shows the two-element
  // list form of a part as a tagged object. Starlark keeps the input's key order and prints an
  // error output as its inner value. It fills absent optional fields of image_url and file parts
  // with None, but not of input_video. It prints the largest u64 as a float.
  const Case cases[] = {
      {"{\"z\": 1, \"a\": 2}", "", std::nullopt, jp("@"),
       "one {\"input\":{\"a\":2,\"z\":1},\"map\":null,\"output\":null}"},
      {"{\"z\": 1, \"a\": 2}", "", std::nullopt, jp("keys(input)"), "one [\"a\",\"z\"]"},
      {"{}", "", std::nullopt, jp("keys(@)"), "one [\"input\",\"map\",\"output\"]"},
      {"{}", "", 0, jp("map"), "one 0"},
      {"{}", "[0.25, 0.75]", std::nullopt, jp("output"), "one [0.25,0.75]"},
      {"{}", "[[1], []]", std::nullopt, jp("output"), "one [[1.0],[]]"},
      {"{}", "1", std::nullopt, jp("output"), "one 1.0"},
      {"{}", "{\"error\": 5}", std::nullopt, jp("output"), "one {\"error\":5}"},
      {"{}", "{\"error\": {\"b\": 1, \"a\": null}}", std::nullopt, jp("output"),
       "one {\"error\":{\"a\":null,\"b\":1}}"},
      {"{\"n\": 2.0, \"i\": -3, \"t\": [\"text\", \"hi\"]}", "", std::nullopt, jp("input"),
       "one {\"i\":-3,\"n\":2.0,\"t\":{\"text\":\"hi\",\"type\":\"text\"}}"},
      {"[\"image_url\", {\"url\": \"u\"}]", "", std::nullopt, jp("input"),
       "one {\"image_url\":{\"url\":\"u\"},\"type\":\"image_url\"}"},
      {"{\"type\": \"input_video\", \"video_url\": {\"url\": \"v\"}}", "", std::nullopt,
       jp("input"), "one {\"type\":\"input_video\",\"video_url\":{\"url\":\"v\"}}"},
      {"{}", "", std::nullopt, sl("str([output, map])"), "one \"[None, None]\""},
      {"{}", "", 0, sl("str(map)"), "one \"0\""},
      {"{}", "0.5", std::nullopt, sl("str(output)"), "one \"0.5\""},
      {"{}", "[0.2, 0.8]", std::nullopt, sl("str(output)"), "one \"[0.2, 0.8]\""},
      {"{}", "[[1], []]", std::nullopt, sl("str(output)"), "one \"[[1.0], []]\""},
      {"{}", "[]", std::nullopt, sl("str(output)"), "one \"[]\""},
      {"{}", "{\"error\": \"late\"}", std::nullopt, sl("output"), "one \"late\""},
      {"{}", "{\"error\": {\"code\": 5}}", std::nullopt, sl("str(output)"),
       "one \"{\\\"code\\\": 5}\""},
      {"{}", "{\"error\": 18446744073709551615}", std::nullopt, sl("str(output)"),
       "one \"1.8446744073709552e+19\""},
      {"{\"b\": 1, \"a\": 2}", "", std::nullopt, sl("str(input.keys())"),
       "one \"[\\\"b\\\", \\\"a\\\"]\""},
      {"[\"image_url\", {\"url\": \"u\"}]", "", std::nullopt, sl("str(input)"),
       "one \"{\\\"type\\\": \\\"image_url\\\", \\\"image_url\\\": {\\\"url\\\": \\\"u\\\", "
       "\\\"detail\\\": None}}\""},
      {"{\"type\": \"file\", \"file\": {\"filename\": \"f\"}}", "", std::nullopt, sl("str(input)"),
       "one \"{\\\"type\\\": \\\"file\\\", \\\"file\\\": {\\\"file_data\\\": None, "
       "\\\"file_id\\\": None, "
       "\\\"filename\\\": \\\"f\\\", \\\"file_url\\\": None}}\""},
      {"{\"type\": \"input_video\", \"video_url\": {\"url\": \"v\"}}", "", std::nullopt,
       sl("str(input)"),
       "one \"{\\\"type\\\": \\\"input_video\\\", \\\"video_url\\\": {\\\"url\\\": \\\"v\\\"}}\""},
      {"{\"n\": 2.0, \"i\": -3}", "", std::nullopt, sl("str(input)"),
       "one \"{\\\"n\\\": 2.0, \\\"i\\\": -3}\""},
  };
  for (const Case& c : cases) {
    InputValue in = input(c.input);
    std::optional<TaskOutputOwned> owned;
    if (*c.output) owned = read_json<TaskOutputOwned>(c.output);
    // The map index is given here; the output is set just after, once the owned value exists to
    // borrow from.
    Params params{&in, std::nullopt, c.map};
    if (owned) params.output = TaskOutputRef::of(*owned);
    EXPECT_EQ(evaluate_text<serde::Value>(c.expression, params), c.expected) << c.expression.text();
  }
}

TEST(ParamsJmespathForm, NonFiniteInputNumbersAreNull) {
  InputObject object;
  // Infinity has no JSON form, so the JMESPath view writes it as null.
  object.entries.emplace_back("x", InputValue{std::numeric_limits<double>::infinity()});
  InputValue in{std::move(object)};
  EXPECT_EQ(evaluate_text<serde::Value>(Expression::jmespath("input"), Params{&in}),
            "one {\"x\":null}");
}

}  // namespace
}  // namespace kestrune::functions::expression

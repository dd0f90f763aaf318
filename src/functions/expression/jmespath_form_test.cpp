// The JMESPath form of declared records: present fields only, keys sorted, and
// the count of values made that the compile budget is charged.
#include "functions/expression/jmespath_form.h"

#include <gtest/gtest.h>

#include <cmath>

#include "agent/completions/message/payload.h"
#include "jmespath/json.h"
#include "functions/expression/test_support.h"
#include "serde/test_records.h"

namespace kestrune::functions::expression {
namespace {

using namespace serde::testing;
namespace msg = agent::completions::message;

struct Written {
  std::string json;
  uint64_t nodes;
};

template <class T>
Written form(const T& x) {
  JmespathWriter w;
  jmespath::Value v = w(x);
  return {jmespath::to_json(v), w.nodes()};
}

TEST(JmespathForm, FollowsTheDeclarations) {
  const std::pair<Written, Written> cases[] = {
      // Flattened fields join the holder's; an absent optional has no key.
      {form(Outer{true, {"t", std::nullopt}}), {R"({"flag":true,"text":"t"})", 3}},
      {form(Outer{false, {"t", 7}}), {R"({"count":7,"flag":false,"text":"t"})", 4}},
      // Null is never written for an absent field, whatever the field says.
      {form(Part{Image{"u", std::nullopt}}), {R"({"type":"image","url":"u"})", 3}},
      {form(Part{Image{"u", "low"}}), {R"({"detail":"low","type":"image","url":"u"})", 4}},
      // The tag counts as a value; an untagged union is its variant alone.
      {form(Content{std::vector<Part>{Part{Text{"a"}}}}), {R"([{"text":"a","type":"text"}])", 4}},
      {form(Content{"a"}), {R"("a")", 1}},
      {form(Labelled{"h", Part{Text{"a"}}}), {R"({"id":"h","text":"a","type":"text"})", 4}},
      {form(Mode{serde::Unit{}}), {R"("auto")", 1}},
      {form(Mode{"n"}), {R"({"named":"n"})", 2}},
      // A field with its own reader is written by its type.
      {form(msg::ImageUrl{"u", msg::ImageUrlDetail("low")}), {R"({"detail":"low","url":"u"})", 3}},
      {form(std::vector<double>{1.5, NAN}), {R"([1.5,null])", 3}},
  };
  for (const auto& [got, want] : cases) {
    EXPECT_EQ(got.json, want.json);
    EXPECT_EQ(got.nodes, want.nodes) << want.json;
  }
}

// The view that searches read is the written form, value for value, and is
// charged as the written form would be.
TEST(JmespathForm, InputViewIsTheWrittenForm) {
  std::vector<InputValue> cases;
  for (const char* text : {
           R"({"b": "x", "a": [1, -2, 2.5, true, "", []], "": {}, "B": {"z": 1, "y": [{}]}})",
           R"([{"type": "text", "text": "hi"}, {"type": "image_url", "image_url": {"url": "u"}}])",
           R"({"part": {"type": "text", "text": "a"}, "after": ["text", "b"]})",
           R"("a long text that no string keeps inline")",
           R"(18446744073709551615)",
           R"({"é": 1, "e": 2, "f": 3, "d": 4, "c": 5, "b": 6, "a": 7, "h": 8, "g": 9, "k": 10,
               "j": 11, "i": 12, "n": 13, "m": 14, "l": 15, "p": 16, "o": 17, "q": 18})",
       }) {
    cases.push_back(testing::input(text));
  }
  cases.push_back(InputValue{InputArray{InputValue{NAN}, InputValue{-INFINITY}, InputValue{0.5}}});
  for (const InputValue& input : cases) {
    JmespathWriter w;
    const std::string written = jmespath::to_json(w(input));
    EXPECT_EQ(jmespath::to_json(jmespath_input_view(input)), written);
    FormSize size = jmespath_form_size(input);
    EXPECT_EQ(size.nodes, w.nodes()) << written;
    EXPECT_EQ(size.bytes, w.bytes()) << written;
  }
}

// A codec that writes its field must be seen as such, or the forms that write
// by type would quietly disagree with the JSON and Python forms.
struct Verbatim {
  static void write(const std::string& s, serde::JsonWriter& w) { w.string(s); }
};
struct Named {
  std::string name;
  static constexpr std::string_view kName = "Named";
  static constexpr auto fields() {
    return std::tuple(serde::field<&Named::name, Verbatim>("name"));
  }
};
static_assert(
    serde::CodecWrites<std::tuple_element_t<0, decltype(Named::fields())>, serde::JsonWriter>);
static_assert(!serde::CodecWrites<std::tuple_element_t<1, decltype(msg::ImageUrl::fields())>,
                                  serde::JsonWriter>);

}  // namespace
}  // namespace kestrune::functions::expression

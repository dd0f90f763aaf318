// "$starlark" evaluation and the conversions across the boundary, as tables of
// (source, outcome) per target type. An outcome is "one <json>", "many [...]"
// or the error's display text; a trailing '*' compares only the beginning
// (the interpreter's own rendering follows the prefix).
#include "functions/expression/starlark/convert.h"

#include <gtest/gtest.h>

#include "functions/expression/input_value_expression.h"
#include "functions/expression/starlark/eval.h"
#include "functions/expression/test_support.h"
#include "serde/test_records.h"
#include "starlark/eval/ops.h"

namespace kestrune::functions::expression::starlark {
namespace {

namespace msg = agent::completions::message;
using testing::input;
using testing::read_json;

// One table row: the Starlark module source and the text its outcome must render to; both are
// borrowed string literals.
struct Case {
  const char* source;
  const char* expected;
};

// Compares an outcome with an expectation: after the trailing '*' is dropped, only the first
// expected.size() characters of got must match. For example, "starlark parse error: *" accepts any
// parser text after the prefix. If got is shorter, substr returns all of it and the comparison
// fails rather than throwing.
void expect_outcome(const std::string& got, std::string_view expected, std::string_view source) {
  // The emptiness test guards back(), which is undefined on an empty view; an empty expectation is
  // therefore compared exactly.
  if (!expected.empty() && expected.back() == '*') {
    expected.remove_suffix(1);
    // The full text is streamed on failure because the expectation alone shows only the prefix.
    EXPECT_EQ(got.substr(0, expected.size()), expected) << source << "\n got: " << got;
  } else {
    EXPECT_EQ(got, expected) << source;
  }
}

// Parses the JSON text `in` once into a root input and evaluates every row against that same root
// through with_eval_result<T>. render<T> turns either the converted result or the error into the
// compared text.
template <class T>
void run_table(std::initializer_list<Case> cases, std::string_view in = "{}") {
  // The root must outlive the loop, since each Params holds only its address.
  InputValue root = input(in);
  for (const Case& c : cases) {
    expect_outcome(testing::render<T>(with_eval_result<T>(c.source, Params{&root})), c.expected,
                   c.source);
  }
}

// The reader alone, on the module's value (no list splitting, no None rule).
template <class T>
std::string read_only(const char* source) {
  InputValue root = input("{}");
  T out{};
  // The callback hands the module's value straight to T's reader, so the list splitting and None
  // dropping applied by with_eval_result are skipped; for example, "[None]" fails here instead of
  // giving "many []".
  Status s = run_module(source, Params{&root},
                        [&](sl::Value v, ReadContext& cx) { return from_starlark(v, out, cx); });
  // A Status holding an error is truthy and gives its display text; otherwise out is serialized,
  // so read_only<TaskOutputOwned>("None") yields {"error":null}.
  return s ? s->display() : serde::to_json(out);
}

// Only a trailing top-level expression gives a value. Assignments, empty source, a lone comment
// and an expression nested under `if` all render as "many []". With input {"k": 1}, f(input['k'])
// is 2. A top-level assignment to input is accepted and its new value is what the module returns.
TEST(StarlarkEvaluation, TheModuleValueIsItsLastTopLevelExpression) {
  run_table<uint64_t>(
      {
          {"1 + 2", "one 3"},
          {"x = 5", "many []"},
          {"", "many []"},
          {"# only a comment\n", "many []"},
          {"x = 2\nx * 3", "one 6"},
          {"if True:\n  5", "many []"},
          {"def f(n):\n  return n + 1\nf(input['k'])", "one 2"},
          {"def f(*, a):\n  return a\nf(a = 3)", "one 3"},
          {"(lambda x: x + 1)(3)", "one 4"},
          {"t = 0\nfor i in range(3):\n  t += i\nt", "one 3"},
          {"input = 7\ninput", "one 7"},
          {"input['k']", "one 1"},
      },
      R"({"k": 1})");
}

// Syntax outside the dialect (f-strings, positional-only markers) and incomplete expressions fail
// at parse time. load, endless recursion (reported with a traceback), an annotated parameter given
// a string, the undefined print, fail, a None inside sum and a keyword argument to abs all fail
// during evaluation.
TEST(StarlarkEvaluation, FailuresCarryTheirPrefixAndTheInterpretersText) {
  run_table<uint64_t>({
      {"f\"x\"", "starlark parse error: *"},
      {"def f(a, /):\n  return a\nf(1)", "starlark parse error: *"},
      {"1 +", "starlark parse error: error: *"},
      {"load('lib', 'x')", "starlark evaluation error: error: cannot load lib*"},
      {"def f(n):\n  return f(n)\nf(1)",
       "starlark evaluation error: Traceback (most recent call last):\n*"},
      {"def f(x: int):\n  return x\nf('a')", "starlark evaluation error: *"},
      {"print('x')", "starlark evaluation error: error: undefined: print*"},
      {"fail('boom')", "starlark evaluation error: *"},
      {"sum([1, None])", "starlark evaluation error: error: sum: expected number, got NoneType*"},
      {"abs(x = 1)", "starlark evaluation error: *"},
  });
}

// A count accepts only a non-bool int that is at least zero; bools, floats and strings are
// refused. Ints outside i64 fail with the interpreter's own text, even 2^63, which uint64_t could
// hold. A list is spread into several values with None dropped: [None, 7] leaves a single 7 and so
// renders "one 7", while [None] and a bare None give "many []". A tuple is not spread.
TEST(StarlarkEvaluation, CountsAndTheListRule) {
  run_table<uint64_t>({
      {"3", "one 3"},
      {"0", "one 0"},
      {"-1", "starlark conversion error: expected non-negative int"},
      {"True", "starlark conversion error: expected int"},
      {"2.0", "starlark conversion error: expected int"},
      {"'3'", "starlark conversion error: expected int"},
      {"9223372036854775807 + 1",
       "starlark conversion error: Integer value is too big to fit in i64: 9223372036854775808"},
      {"-9223372036854775808 - 1",
       "starlark conversion error: Integer value is too big to fit in i64: -9223372036854775809"},
      {"[1, None, 2]", "many [1,2]"},
      {"[None, 7]", "one 7"},
      {"[]", "many []"},
      {"[None]", "many []"},
      {"None", "many []"},
      {"[1, 'a', 2]", "starlark conversion error: expected int"},
      {"(1, 2)", "starlark conversion error: expected int"},
  });
}

// An int is never read as a bool, while a comparison's result is; lists follow the same
// None-dropping rule as counts.
TEST(StarlarkEvaluation, Booleans) {
  run_table<bool>({
      {"1", "starlark conversion error: expected bool"},
      {"None == None", "one true"},
      {"[True, False]", "many [true,false]"},
      {"[None, False]", "one false"},
  });
}

// [1, None] reduces to the single value 1, while [1, 2] stays one array. A 'text' part drops the
// unknown key n, but any other type tag, or a non-string tag, keeps every key. Keys keep their
// written order, including the input's z before a. NaN (inf minus inf) reads as null, an int past
// i64 becomes a double, and a list holding itself hits the recursion limit.
TEST(StarlarkEvaluation, InputValues) {
  run_table<InputValue>(
      {
          {"[1, None]", "one 1"},
          {"[1, 2]", "one [1,2]"},
          {"{'type': 'text', 'text': 'hi'}", "one {\"type\":\"text\",\"text\":\"hi\"}"},
          {"{'type': 'text', 'text': 'hi', 'n': 1}", "one {\"type\":\"text\",\"text\":\"hi\"}"},
          {"{'type': 'text'}", "one {\"type\":\"text\"}"},
          {"{'type': 'other', 'a': 1}", "one {\"type\":\"other\",\"a\":1}"},
          {"{'type': 1}", "one {\"type\":1}"},
          {"{'b': 1, 'a': 2}", "one {\"b\":1,\"a\":2}"},
          {"input", "one {\"z\":1,\"a\":2}"},
          {"(1,)", "starlark conversion error: Input: unsupported type: tuple"},
          {"[[None]]", "starlark conversion error: Input: expected value"},
          {"{'a': {1: 2}}", "starlark conversion error: Input: expected string key"},
          {"1e300 * 1e300 - 1e300 * 1e300", "one null"},
          {"1180591620717411303424", "one 1.1805916207174113e+21"},
          {"2.0", "one 2.0"},
          {"x = []\nx.append(x)\nx", "starlark conversion error: recursion limit exceeded"},
      },
      R"({"z": 1, "a": 2})");
}

// Here the whole list is the value, so [] renders as "one []" rather than "many []", and a tuple
// is refused as not a list.
TEST(StarlarkEvaluation, ListsOfInputValues) {
  run_table<std::vector<InputValue>>({
      {"[[1, 2], [3]]", "one [[1,2],[3]]"},
      {"[{'a': 1}, 'x']", "one [{\"a\":1},\"x\"]"},
      {"[]", "one []"},
      {"({'a': 1},)", "starlark conversion error: expected list"},
      {"[[None]]", "starlark conversion error: Input: expected value"},
  });
  // Through the reader alone, a None element is refused because it is not an input value.
  EXPECT_EQ(read_only<std::vector<InputValue>>("[None]"),
            "starlark conversion error: Input: expected value");
  EXPECT_EQ(read_only<std::vector<InputValue>>("'x'"), "starlark conversion error: expected list");
}

// Every value read into an expression is kept as literal data, so a {'$jmespath': ...} dict comes
// back unchanged instead of being compiled.
TEST(StarlarkEvaluation, InputTemplatesAreAllLiteral) {
  run_table<InputValueExpression>({
      {"{'$jmespath': 'input'}", "one {\"$jmespath\":\"input\"}"},
      {"[1, None, 2]", "many [1,2]"},
      {"[[None]]", "starlark conversion error: InputValueExpression: expected value"},
      {"{1: 2}", "starlark conversion error: InputValueExpression: expected string key"},
      {"range(2)", "starlark conversion error: InputValueExpression: unsupported type: range"},
  });
  // A nested {'$starlark': ...} object is likewise literal: its first entry's value reports
  // is_literal.
  InputValue root = input("{}");
  auto result = with_eval_result<InputValueExpression>("{'k': {'$starlark': '1'}}", Params{&root});
  ASSERT_TRUE(result.ok());
  const auto& object = std::get<1>(result->get_one().value);
  EXPECT_TRUE(object.entries[0].second.is_literal());
}

// A list of numbers, or a list of such lists, becomes floats, with ints widened (7 gives 7.0). Any
// other value is wrapped as {"error": <its JSON form>}; this covers a None element, mixed depth, a
// bool, a string, a dict and an int past i64, which is shown as a double. NaN inside a list is
// refused outright.
TEST(StarlarkEvaluation, TaskOutputs) {
  run_table<TaskOutputOwned>({
      {"[]", "one []"},
      {"[[], []]", "one [[],[]]"},
      {"[1, 2.5]", "one [1.0,2.5]"},
      {"[[1], [2, 3]]", "one [[1.0],[2.0,3.0]]"},
      {"[1, None]", "one {\"error\":[1,null]}"},
      {"[1, [2]]", "one {\"error\":[1,[2]]}"},
      {"0.1", "one 0.1"},
      {"7", "one 7.0"},
      {"True", "one {\"error\":true}"},
      {"'late'", "one {\"error\":\"late\"}"},
      {"{'error': 'x'}", "one {\"error\":{\"error\":\"x\"}}"},
      {"1267650600228229401496703205376", "one {\"error\":1.2676506002282294e+30}"},
      {"[1e300 * 1e300 - 1e300 * 1e300]", "starlark conversion error: unsupported type: float"},
      {"None", "many []"},
  });
  // Read directly, None is not dropped and becomes the wrapped error value null.
  EXPECT_EQ(read_only<TaskOutputOwned>("None"), "{\"error\":null}");
}

// For plain JSON values, ints past i64 become doubles while -5 stays an int. Infinity, tuples,
// non-string keys and functions are refused, and dict order is kept.
TEST(StarlarkEvaluation, JsonValues) {
  run_table<serde::Value>({
      {"[1, 2.5, None, True, 'x', {'k': []}]", "one [1,2.5,null,true,\"x\",{\"k\":[]}]"},
      {"2.0", "one 2.0"},
      {"-5", "one -5"},
      {"18446744073709551616", "one 1.8446744073709552e+19"},
      {"(1, 2)", "starlark conversion error: unsupported type: tuple"},
      {"{1: 'a'}", "starlark conversion error: expected string key"},
      {"1e300 * 1e300", "starlark conversion error: unsupported type: float"},
      {"{'b': 1, 'a': 2}", "one {\"b\":1,\"a\":2}"},
      {"len", "starlark conversion error: unsupported type: builtin_function_or_method"},
  });
}

// The string 'type' selects the part. Missing fields are reported under the struct's name, and a
// detail that is not a known string is reported under ImageUrlDetail. A None optional field is
// omitted from the output, while an empty input_audio gets empty data and format. In a part dict
// an extra non-string key is ignored.
TEST(StarlarkEvaluation, ContentPartsAndPayloads) {
  run_table<msg::RichContentPart>({
      {"{'type': 'input_video', 'video_url': {'url': 'u'}}",
       "one {\"type\":\"input_video\",\"video_url\":{\"url\":\"u\"}}"},
      {"{'type': 'input_video', 'input_video': {'url': 'u'}}",
       "starlark conversion error: RichContentPart: missing video_url"},
      {"{'type': 'image_url', 'image_url': {'url': 'u', 'detail': None}}",
       "one {\"type\":\"image_url\",\"image_url\":{\"url\":\"u\"}}"},
      {"{'type': 'image_url', 'image_url': {'url': 'u', 'detail': 'LOW'}}",
       "starlark conversion error: ImageUrlDetail: unknown value: LOW"},
      {"{'type': 'image_url', 'image_url': {'url': 'u', 'detail': 5}}",
       "starlark conversion error: ImageUrlDetail: expected string"},
      {"{'type': 'text', 'text': 5}", "starlark conversion error: expected string"},
      {"{'type': 3}", "starlark conversion error: RichContentPart: expected string type"},
      {"{'text': 'a'}", "starlark conversion error: RichContentPart: missing type"},
      {"{'type': 'audio'}", "starlark conversion error: RichContentPart: unknown type: audio"},
      {"'a'", "starlark conversion error: RichContentPart: expected dict"},
      {"{'type': 'text', 'text': 'a', 1: 2}", "one {\"type\":\"text\",\"text\":\"a\"}"},
      {"{'type': 'input_audio', 'input_audio': {}}",
       "one {\"type\":\"input_audio\",\"input_audio\":{\"data\":\"\",\"format\":\"\"}}"},
      {"{'type': 'file', 'file': {}}", "one {\"type\":\"file\",\"file\":{}}"},
      {"{'type': 'file', 'file': {'file_id': 1}}", "starlark conversion error: expected string"},
      {"{'type': 'file', 'file': {'filename': None, 'file_id': 'i'}}",
       "one {\"type\":\"file\",\"file\":{\"file_id\":\"i\"}}"},
      {"{'type': 'file', 'file': []}", "starlark conversion error: File: expected dict"},
  });
  // The key 7 passes when url and a non-None detail come before it. It fails when it precedes url
  // or follows a None detail. A None url is refused as not a string.
  run_table<msg::ImageUrl>({
      {"{'url': 'u', 'detail': 'low', 7: 'x'}", "one {\"url\":\"u\",\"detail\":\"low\"}"},
      {"{7: 'x', 'url': 'u'}", "starlark conversion error: ImageUrl: expected string key"},
      {"{'url': 'u', 'detail': None, 7: 'x'}",
       "starlark conversion error: ImageUrl: expected string key"},
      {"{'detail': 'high'}", "starlark conversion error: ImageUrl: missing url"},
      {"{'url': None}", "starlark conversion error: expected string"},
      {"'u'", "starlark conversion error: ImageUrl: expected dict"},
  });
  // Unlike ImageUrl, a trailing non-string key fails even after url.
  run_table<msg::VideoUrl>({
      {"{'url': 'u', 7: 'x'}", "starlark conversion error: VideoUrl: expected string key"},
      {"{}", "starlark conversion error: VideoUrl: missing url"},
  });
  run_table<msg::InputAudio>({
      {"{'data': 'd', 'format': 'f', 7: 'x'}", "one {\"data\":\"d\",\"format\":\"f\"}"},
      {"{'data': None}", "starlark conversion error: expected string"},
      {"{7: 1}", "starlark conversion error: InputAudio: expected string key"},
  });
  run_table<msg::File>({
      {"{'filename': 'f', 7: 'x'}", "starlark conversion error: File: expected string key"},
  });
}

// The written type is always "function", even when 'other' is given, and a missing id becomes "".
// A function key is required and must be a dict, a None id is refused, and a None module gives
// "many []".
TEST(StarlarkEvaluation, ToolCalls) {
  run_table<msg::AssistantToolCall>({
      {"{'function': {'name': 'f', 'arguments': 'a'}}",
       "one {\"type\":\"function\",\"id\":\"\",\"function\":{\"name\":\"f\",\"arguments\":\"a\"}}"},
      {"{'type': 'other', 'id': 'c', 'function': {'name': 'f', 'arguments': 'a'}, 7: 1}",
       "one "
       "{\"type\":\"function\",\"id\":\"c\",\"function\":{\"name\":\"f\",\"arguments\":\"a\"}}"},
      {"{'id': 'c1'}", "starlark conversion error: AssistantToolCall: missing function"},
      {"{'id': 'c1', 'function': None}",
       "starlark conversion error: AssistantToolCallFunction: expected dict"},
      {"{'id': None, 'function': {}}", "starlark conversion error: expected string"},
      {"{7: 1}", "starlark conversion error: AssistantToolCall: expected string key"},
      {"None", "many []"},
  });
  // name is checked before arguments, and a trailing non-string key passes once both are present.
  run_table<msg::AssistantToolCallFunction>({
      {"{}", "starlark conversion error: AssistantToolCallFunction: missing name"},
      {"{'name': 'f'}", "starlark conversion error: AssistantToolCallFunction: missing arguments"},
      {"{'arguments': 'a'}", "starlark conversion error: AssistantToolCallFunction: missing name"},
      {"{'name': 'f', 'arguments': 'a', 7: 1}", "one {\"name\":\"f\",\"arguments\":\"a\"}"},
  });
}

// form writes x into a fresh heap and records its repr and w.nodes(). From the rows, each
// container and each non-None scalar counts once, while None and the union tag are not counted.
// For example, Outer gives its dict, flag and text, which is 3, and Image gives its dict and url,
// which is 2.
TEST(StarlarkWriter, FollowsTheDeclarations) {
  using namespace serde::testing;
  struct Written {
    std::string repr;
    uint64_t nodes;
  };
  auto form = [](const auto& x) {
    sl::Heap heap;
    StarlarkWriter w(heap);
    sl::Value v = w(x);
    return Written{sl::repr(v), w.nodes()};
  };
  const std::pair<Written, Written> cases[] = {
      // Every field in declaration order, flattened ones in place, absent as None.
      {form(Outer{true, {"t", std::nullopt}}),
       {R"({"flag": True, "text": "t", "count": None})", 3}},
      // The tag comes first and is not counted; an untagged union is its variant alone.
      {form(Part{Image{"u", std::nullopt}}),
       {R"({"type": "image", "url": "u", "detail": None})", 2}},
      {form(Content{std::vector<Part>{Part{Text{"a"}}}}),
       {R"([{"type": "text", "text": "a"}])", 3}},
      {form(Labelled{"h", Part{Text{"a"}}}),
       {R"({"id": "h", "type": "text", "text": "a"})", 3}},
      {form(Mode{serde::Unit{}}), {R"("auto")", 1}},
      {form(Mode{"n"}), {R"({"named": "n"})", 2}},
      {form(UINT64_MAX), {"18446744073709551615", 1}},
  };
  for (const auto& [got, want] : cases) {
    EXPECT_EQ(got.repr, want.repr);
    EXPECT_EQ(got.nodes, want.nodes) << want.repr;
  }
}

TEST(StarlarkWriter, AnInputTextTakesItsCountAlong) {
  // Known, the count comes with the string; unknown, it is made on need.
  InputObject object;
  object.insert("known", InputValue{InputText("h\u00e9llo", 5)});
  object.insert("unknown", InputValue{InputText("h\u00e9llo")});
  sl::Heap heap;
  StarlarkWriter w(heap);
  sl::Value dict = w(InputValue{std::move(object)});
  std::vector<int64_t> counts;
  // The expected order follows the insertion order of known and then unknown.
  sl::dict_for_each(dict, [&](sl::Value, sl::Value v) { counts.push_back(sl::as_str(v)->cps_); });
  EXPECT_EQ(counts, (std::vector<int64_t>{5, -1}));
}

// Each part is written as the module's input and read back by evaluating just "input"; the result
// must equal the original, whether or not the optional detail is present.
TEST(StarlarkEvaluation, ReadsBackWhatTheWritersMake) {
  // A content part written into Starlark and read back is the same part.
  for (const char* part :
       {R"({"type": "image_url", "image_url": {"url": "u"}})",
        R"({"type": "image_url", "image_url": {"url": "u", "detail": "low"}})",
        R"({"type": "file", "file": {"filename": "f"}})", R"({"type": "text", "text": "t"})",
        R"({"type": "input_audio", "input_audio": {"data": "d", "format": "f"}})"}) {
    InputValue root = input(part);
    auto back = with_eval_result<InputValue>("input", Params{&root});
    ASSERT_TRUE(back.ok()) << part;
    EXPECT_EQ(back->get_one(), root) << part;
  }
}

// heap.str builds a string whose UTF-8 sequence is cut short; the InputValue reader refuses it
// with the same message whether it stands alone or sits inside a list.
TEST(StarlarkReaders, RefuseTextThatIsNotUtf8) {
  // No operation makes such a string; one the embedder made is still refused.
  sl::Heap heap;
  sl::Value bad = heap.str(std::string("a\xc3"));
  sl::Value in_list = heap.list({heap.str("ok"), bad});
  for (sl::Value v : {bad, in_list}) {
    ReadContext cx;
    InputValue out;
    Status s = from_starlark(v, out, cx);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->display(), "starlark conversion error: string is not valid UTF-8");
  }
  ReadContext cx;
  std::string text;
  // Reading into a plain std::string also returns an error Status, which is truthy.
  EXPECT_TRUE(from_starlark(bad, text, cx));
}

}  // namespace
}  // namespace kestrune::functions::expression::starlark

/*
 * Tests the transpilation end to end. Each alpha definition is read as a FullRemoteFunction,
 * converted with to_plain and written back as compact JSON, then compared with the expected plain
 * function. The cases cover a scalar leaf, a vector leaf, a scalar branch, an empty task list and
 * a vector branch with all four call kinds. A separate plain definition checks that the non-alpha
 * alternative passes through untouched. Variant index 0 is the alpha form and 1 the plain form.
 */
#include "functions/alpha/transpile.h"

#include <gtest/gtest.h>

#include <string>

#include "functions/expression/test_support.h"
#include "functions/full_function.h"
#include "serde/codec.h"

namespace kestrune::functions::alpha {
namespace {

using expression::testing::read_json;

struct Case {
  const char* alpha;  // an alpha function
  const char* plain;  // its transpiled compact JSON
};

// The expected texts fix the written key order. A function writes type, description, input_schema
// and tasks, then, for vector functions, output_length, input_split and input_merge. Within a
// task, map comes before input and output comes last. An absent skip or map is left out entirely.
const Case kCases[] = {
    // Fixed responses become literal templates, text and parts alike.
    {R"({"type":"alpha.scalar.leaf.function","description":"d",
        "input_schema":{"type":"object","properties":{"q":{"type":"string"}}},
        "tasks":[{"type":"vector.completion","skip":{"$jmespath":"q"},
                  "messages":{"$starlark":"[{'role':'user','content':[{'type':'text','text':input['q']}]}]"},
                  "responses":["yes",[{"type":"text","text":"no"}],
                   [{"type":"image_url","image_url":{"url":"u","detail":"low"}}]]}]})",
     R"({"type":"scalar.function","description":"d",)"
     R"("input_schema":{"type":"object","properties":{"q":{"type":"string"}}},"tasks":[)"
     R"({"type":"vector.completion","skip":{"$jmespath":"q"},)"
     R"("messages":{"$starlark":"[{'role':'user','content':[{'type':'text','text':input['q']}]}]"},)"
     R"("responses":["yes",[{"type":"text","text":"no"}],)"
     R"([{"type":"image_url","image_url":{"url":"u","detail":"low"}}]],)"
     R"("output":{"$special":"task_output_weighted_sum"}}]})"},
    {R"({"type":"alpha.vector.leaf.function","description":"v",
        "input_schema":{"items":{"type":"string"}},
        "tasks":[{"type":"vector.completion","messages":{"$jmespath":"m"},
                  "responses":{"$jmespath":"items"}}]})",
     R"({"type":"vector.function","description":"v","input_schema":{"type":"object","properties":)"
     R"({"items":{"type":"array","minItems":2,"items":{"type":"string"}}},"required":["items"]},)"
     R"("tasks":[{"type":"vector.completion","messages":{"$jmespath":"m"},)"
     R"("responses":{"$jmespath":"items"},"output":{"$special":"output"}}],)"
     R"("output_length":{"$special":"input_items_output_length"},)"
     R"("input_split":{"$special":"input_items_optional_context_split"},)"
     R"("input_merge":{"$special":"input_items_optional_context_merge"}})"},
    {R"({"type":"alpha.scalar.branch.function","description":"d",
        "input_schema":{"type":"object","properties":{"x":{"type":"boolean"}}},
        "tasks":[{"type":"alpha.scalar.function","remote":"mock","name":"f",
                  "skip":{"$jmespath":"x"},"input":{"$jmespath":"@"}},
                 {"type":"placeholder.alpha.scalar.function",
                  "input_schema":{"type":"object","properties":{}},"input":{"$starlark":"input"}}]})",
     R"({"type":"scalar.function","description":"d",)"
     R"("input_schema":{"type":"object","properties":{"x":{"type":"boolean"}}},"tasks":[)"
     R"({"type":"scalar.function","remote":"mock","name":"f","skip":{"$jmespath":"x"},)"
     R"("input":{"$jmespath":"@"},"output":{"$special":"output"}},)"
     R"({"type":"placeholder.scalar.function","input_schema":{"type":"object","properties":{}},)"
     R"("input":{"$starlark":"input"},"output":{"$special":"output"}}]})"},
    {R"({"type":"alpha.scalar.leaf.function","description":"","input_schema":
        {"type":"object","properties":{}},"tasks":[]})",
     R"({"type":"scalar.function","description":"","input_schema":{"type":"object","properties":{}},"tasks":[]})"},
    // Scalar calls under a vector parent are mapped over the items and
    // normalised; vector calls pass the input on as an object template.
    {R"({"type":"alpha.vector.branch.function","description":"v",
        "input_schema":{"context":{"type":"object","properties":{}},"items":{"type":"string"}},
        "tasks":[{"type":"alpha.scalar.function","remote":"mock","name":"s","input":{"$jmespath":"a"}},
                 {"type":"alpha.vector.function","remote":"mock","name":"v",
                  "input":{"items":{"$jmespath":"items"}}},
                 {"type":"placeholder.alpha.scalar.function",
                  "input_schema":{"type":"object","properties":{}},"input":{"$jmespath":"b"}},
                 {"type":"placeholder.alpha.vector.function",
                  "input_schema":{"items":{"type":"integer"}},
                  "input":{"context":{"$jmespath":"context"},"items":{"$jmespath":"items"}}}]})",
     R"({"type":"vector.function","description":"v","input_schema":{"type":"object","properties":)"
     R"({"context":{"type":"object","properties":{}},)"
     R"("items":{"type":"array","minItems":2,"items":{"type":"string"}}},"required":["context","items"]},)"
     R"("tasks":[{"type":"scalar.function","remote":"mock","name":"s",)"
     R"("map":{"$special":"input_items_output_length"},"input":{"$jmespath":"a"},)"
     R"("output":{"$special":"task_output_l1_normalized"}},)"
     R"({"type":"vector.function","remote":"mock","name":"v",)"
     R"("input":{"items":{"$jmespath":"items"}},"output":{"$special":"output"}},)"
     R"({"type":"placeholder.scalar.function","input_schema":{"type":"object","properties":{}},)"
     R"("map":{"$special":"input_items_output_length"},"input":{"$jmespath":"b"},)"
     R"("output":{"$special":"task_output_l1_normalized"}},)"
     R"({"type":"placeholder.vector.function","input_schema":{"type":"object","properties":)"
     R"({"items":{"type":"array","minItems":2,"items":{"type":"integer"}}},"required":["items"]},)"
     R"("output_length":{"$special":"input_items_output_length"},)"
     R"("input_split":{"$special":"input_items_optional_context_split"},)"
     R"("input_merge":{"$special":"input_items_optional_context_merge"},)"
     R"("input":{"context":{"$jmespath":"context"},"items":{"$jmespath":"items"}},)"
     R"("output":{"$special":"output"}}],)"
     R"("output_length":{"$special":"input_items_output_length"},)"
     R"("input_split":{"$special":"input_items_optional_context_split"},)"
     R"("input_merge":{"$special":"input_items_optional_context_merge"}})"},
};

// The alpha texts span several lines, so the reader must accept whitespace between tokens, while
// the written plain form is compact.
TEST(Transpile, RewritesEveryTaskKindInOrder) {
  for (const Case& c : kCases) {
    auto full = read_json<full_function::FullRemoteFunction>(c.alpha);
    // ASSERT stops the case if the text was read as the plain alternative, since to_plain would
    // then just pass it through and hide the misread.
    ASSERT_EQ(full.value.index(), 0u) << c.alpha;
    // to_plain consumes the function, hence the std::move.
    EXPECT_EQ(serde::to_json(std::move(full).to_plain()), c.plain) << c.alpha;
  }
}

// A definition read as a plain scalar function must come back from to_plain and writing byte for
// byte as it was read.
TEST(Transpile, PlainChildrenStayAsTheyAre) {
  const char* plain =
      R"({"type":"scalar.function","description":"p","input_schema":{"type":"boolean"},"tasks":[]})";
  auto full = read_json<full_function::FullRemoteFunction>(plain);
  ASSERT_EQ(full.value.index(), 1u);
  EXPECT_EQ(serde::to_json(std::move(full).to_plain()), plain);
}

}  // namespace
}  // namespace kestrune::functions::alpha

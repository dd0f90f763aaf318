/*
 * Drives check_scalar_fields through schemas that pass, that count fewer than two permutations (an
 * object with no properties counts as one), or that count enough yet yield nothing, and requires
 * the same verdict for seeds 0 and 5 and for entropy.
 */
#include "functions/check/check_scalar_fields.h"

#include <gtest/gtest.h>

#include "serde/json_parse.h"

namespace kestrune::functions::check {
namespace {

// Parses and reads the schema into a fresh record; a parse or read failure is reported as a test
// failure, but the record is still returned.
ScalarFieldsValidation fields(std::string_view schema) {
  ScalarFieldsValidation out;
  serde::ReadState st;
  auto tree = serde::parse_json(schema);
  EXPECT_TRUE(tree && serde::read_value(*tree, out.input_schema, st)) << schema;
  return out;
}

TEST(CheckScalarFields, CountsFirstThenDraws) {
  struct Case {
    std::string_view schema;
    std::optional<std::string> verdict;
  } cases[] = {
      {R"({"type":"boolean"})", std::nullopt},
      {R"({"type":"object","properties":{"a":{"type":"string"}}})", std::nullopt},
      {R"({"type":"string","enum":["only"]})",
       "QI01: input_schema must produce at least 2 distinct example inputs, got 1"},
      {R"({"anyOf":[]})",
       "QI01: input_schema must produce at least 2 distinct example inputs, got 0"},
      {R"({"type":"object","properties":{}})",
       "QI01: input_schema must produce at least 2 distinct example inputs, got 1"},
      // Counts two, yet the required property never has a value.
      {R"({"type":"object","properties":{"a":{"type":"string","enum":[]},"b":{"type":"boolean"}},"required":["a","b"]})",
       "SF01: Failed to generate any example inputs from input_schema"},
      // Too large to build: refused as yielding nothing.
      {R"({"type":"array","items":{"type":"boolean"},"minItems":1000000000000})",
       "SF01: Failed to generate any example inputs from input_schema"},
  };
  // The verdict must not depend on the generator, so every case runs under two fixed seeds and
  // once unseeded.
  for (const auto& c : cases) {
    for (uint64_t seed : {0u, 5u})
      EXPECT_EQ(check_scalar_fields(fields(c.schema), seed), c.verdict) << c.schema;
    EXPECT_EQ(check_scalar_fields(fields(c.schema), std::nullopt), c.verdict) << c.schema;
  }
}

}  // namespace
}  // namespace kestrune::functions::check

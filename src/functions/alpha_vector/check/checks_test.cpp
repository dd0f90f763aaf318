#include "functions/alpha_vector/check/branch.h"

#include <gtest/gtest.h>

#include "functions/alpha_scalar/check/branch.h"
#include "functions/expression/test_support.h"

namespace kestrune::functions::alpha_vector::check {
namespace {

TEST(ScalarShare, RoundsToTheNearestWholePercentHalvesToEven) {
  struct Case {
    uint64_t s, t;
    std::string_view percent;
  } cases[] = {
      {2, 3, "67"}, {5, 8, "62"}, {3, 8, "38"},  {1, 8, "12"},
      {7, 8, "88"}, {1, 3, "33"}, {3, 3, "100"}, {101, 200, "50"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scalar_share_message(c.s, c.t),
              "AW09: At most 50% of tasks in a branch vector function may be scalar-like, found " +
                  std::to_string(c.s) + "/" + std::to_string(c.t) + " (" + std::string(c.percent) +
                  "%)");
  }
}

// Seeded runs: the same seed gives the same verdict; the verdicts here hold
// whatever the draws, so a few seeds stand for all.
TEST(BranchChecks, SameSeedSameVerdict) {
  using expression::testing::read_json;
  auto vector = read_json<RemoteFunction>(R"({"type":"alpha.vector.branch.function","description":"d",
      "input_schema":{"context":{"type":"object","properties":{"k":{"type":"integer"}},"required":["k"]},
                      "items":{"type":"boolean"}},
      "tasks":[{"type":"alpha.vector.function","remote":"mock","name":"v",
                "input":{"context":{"$jmespath":"input.context"},"items":{"$jmespath":"input.items"}}},
               {"type":"placeholder.alpha.scalar.function",
                "input_schema":{"type":"object","properties":{"b":{"type":"boolean"}},"required":["b"]},
                "input":{"$starlark":"{'b': input['items'][map]}"}}]})");
  auto scalar = read_json<alpha_scalar::RemoteFunction>(R"({"type":"alpha.scalar.branch.function",
      "description":"d","input_schema":{"type":"object","properties":{"a":{"type":"boolean"}}},
      "tasks":[{"type":"placeholder.alpha.scalar.function",
                "input_schema":{"type":"object","properties":{"a":{"type":"boolean"}}},
                "input":{"$jmespath":"input"}}]})");
  for (uint64_t seed : {1u, 2u, 3u}) {
    auto first = check_alpha_branch_vector_function(vector, nullptr, seed);
    EXPECT_EQ(first, check_alpha_branch_vector_function(vector, nullptr, seed));
    auto scalar_verdict = alpha_scalar::check::check_alpha_branch_scalar_function(scalar, nullptr, seed);
    EXPECT_EQ(scalar_verdict, std::nullopt);
    EXPECT_EQ(scalar_verdict, alpha_scalar::check::check_alpha_branch_scalar_function(scalar, nullptr, seed));
  }
}

}  // namespace
}  // namespace kestrune::functions::alpha_vector::check

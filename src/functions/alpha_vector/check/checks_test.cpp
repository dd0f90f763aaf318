/*
 * Repeats the AW09 rounding table, then checks that the branch and leaf checks, both vector and
 * scalar, give the same verdict twice for one seed. The scalar fixtures must pass for every seed
 * tried. The vector leaf fixture must fail with a CV14 message whose last word is an item count of
 * 7 or 12.
 */
#include "functions/alpha_vector/check/branch.h"

#include <gtest/gtest.h>

#include <string>

#include "functions/alpha_scalar/check/branch.h"
#include "functions/alpha_scalar/check/leaf.h"
#include "functions/alpha_vector/check/leaf.h"
#include "functions/expression/test_support.h"

namespace kestrune::functions::alpha_vector::check {
namespace {

// 5/8 (62.5) rounds to 62 and 3/8 (37.5) rounds to 38, with halves going to the even neighbour.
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
  // One vector-function task and one scalar placeholder mapped over items: 1 scalar-like task of 2
  // gives 2 > 2, which is false, so the share rule passes. Only repeatability is checked here.
  auto vector = read_json<RemoteFunction>(R"({"type":"alpha.vector.branch.function","description":"d",
      "input_schema":{"context":{"type":"object","properties":{"k":{"type":"integer"}},"required":["k"]},
                      "items":{"type":"boolean"}},
      "tasks":[{"type":"alpha.vector.function","remote":"mock","name":"v",
                "input":{"context":{"$jmespath":"input.context"},"items":{"$jmespath":"input.items"}}},
               {"type":"placeholder.alpha.scalar.function",
                "input_schema":{"type":"object","properties":{"b":{"type":"boolean"}},"required":["b"]},
                "input":{"$starlark":"{'b': input['items'][map]}"}}]})");
  // One placeholder passes the whole input through; it is expected to pass for each seed.
  auto scalar = read_json<alpha_scalar::RemoteFunction>(R"({"type":"alpha.scalar.branch.function",
      "description":"d","input_schema":{"type":"object","properties":{"a":{"type":"boolean"}}},
      "tasks":[{"type":"placeholder.alpha.scalar.function",
                "input_schema":{"type":"object","properties":{"a":{"type":"boolean"}}},
                "input":{"$jmespath":"input"}}]})");
  // Each seed runs twice, and equal verdicts show the check is deterministic for that seed.
  for (uint64_t seed : {1u, 2u, 3u}) {
    auto first = check_alpha_branch_vector_function(vector, nullptr, seed);
    EXPECT_EQ(first, check_alpha_branch_vector_function(vector, nullptr, seed));
    auto scalar_verdict = alpha_scalar::check::check_alpha_branch_scalar_function(scalar, nullptr, seed);
    EXPECT_EQ(scalar_verdict, std::nullopt);
    EXPECT_EQ(scalar_verdict, alpha_scalar::check::check_alpha_branch_scalar_function(scalar, nullptr, seed));
  }
}

TEST(LeafChecks, SameSeedSameVerdict) {
  using expression::testing::read_json;
  // Passes whatever the draws.
  auto scalar = read_json<alpha_scalar::RemoteFunction>(R"({"type":"alpha.scalar.leaf.function",
      "description":"d","input_schema":{"type":"object","properties":{"a":{"type":"boolean"}}},
      "tasks":[{"type":"vector.completion",
                "messages":{"$starlark":"[{'role':'user','content':[{'type':'text','text':str(input)}]}]"},
                "responses":[[{"type":"text","text":"yes"}],[{"type":"text","text":"no"}]]}]})");
  // Two fixed responses fail on the first input with more than two items,
  // which the draws pick: the message names 7 or 12 items.
  auto vector = read_json<RemoteFunction>(R"({"type":"alpha.vector.leaf.function","description":"d",
      "input_schema":{"items":{"type":"integer","minimum":5,"maximum":5}},
      "tasks":[{"type":"vector.completion",
                "messages":{"$starlark":"[{'role':'user','content':[{'type':'text','text':'pick'}]}]"},
                "responses":{"$starlark":"[[{'type':'text','text':'a'}],[{'type':'text','text':'b'}]]"}}]})");
  // Six seeds, so several different draws of item counts are tried.
  for (uint64_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    auto verdict = alpha_scalar::check::check_alpha_leaf_scalar_function(scalar, seed);
    EXPECT_EQ(verdict, std::nullopt);
    auto first = check_alpha_leaf_vector_function(vector, seed);
    ASSERT_TRUE(first);
    EXPECT_EQ(first, check_alpha_leaf_vector_function(vector, seed));
    // The verdict must be CV14 and must name an input whose items start right after this prefix.
    const std::string_view prefix = R"(CV14: Input {"items":[)";
    ASSERT_EQ(first->substr(0, prefix.size()), prefix) << *first;
    // The item count is the text after the message's last space.
    const std::string length = first->substr(first->rfind(' ') + 1);
    EXPECT_TRUE(length == "7" || length == "12") << *first;
  }
}

}  // namespace
}  // namespace kestrune::functions::alpha_vector::check

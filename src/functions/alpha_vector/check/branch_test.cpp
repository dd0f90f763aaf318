/*
 * Checks the AW09 message's whole percent, with halves going to the even neighbour. 5/8 is 62.5
 * and gives 62, 3/8 is 37.5 and gives 38, and 101/200 is 50.5 and gives 50.
 */
#include "functions/alpha_vector/check/branch.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kestrune::functions::alpha_vector::check

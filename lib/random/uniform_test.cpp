/*
 * Exercises the uniform helpers on seeded ChaCha12 generators, so every run draws the same values:
 * coverage and evenness of a small signed range, the one-value and full-width integer ranges,
 * bounds and mean of both double forms including a range too wide for hi - lo, and shuffle as a
 * reproducible permutation.
 */
#include "random/uniform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <vector>

#include "random/chacha.h"

namespace krandom {
namespace {

// Every value of a small closed range appears, none outside, counts close to
// even (tolerance far above the statistical spread of 60000 draws).
TEST(Uniform, IntegersCoverClosedRangesEvenly) {
  ChaCha12 rng = ChaCha12::from_seed(11);
  std::map<std::int64_t, int> counts;
  // uniform_i64 turns [-3, 2] into uniform_u64(0, 5) plus -3 as an unsigned value, since 2 - (2^64
  // - 3) wraps to 5; adding -3 back wraps to the signed result.
  for (int i = 0; i < 60000; ++i) ++counts[uniform_i64(rng, -3, 2)];
  ASSERT_EQ(counts.size(), 6u);
  EXPECT_EQ(counts.begin()->first, -3);
  EXPECT_EQ(counts.rbegin()->first, 2);
  for (auto [value, count] : counts) EXPECT_NEAR(count, 10000, 600) << value;
}

TEST(Uniform, DegenerateAndFullRanges) {
  ChaCha12 rng = ChaCha12::from_seed(12);
  EXPECT_EQ(uniform_u64(rng, 5, 5), 5u);
  EXPECT_EQ(uniform_i64(rng, INT64_MIN, INT64_MIN), INT64_MIN);
  // A span of UINT64_MAX makes uniform_u64 return next_u64() directly, skipping uniform_below.
  std::uint64_t any = uniform_u64(rng, 0, UINT64_MAX);
  std::int64_t any_signed = uniform_i64(rng, INT64_MIN, INT64_MAX);
  // The signed full range also has span UINT64_MAX, so it returns the following word plus 2^63;
  // equality would need two consecutive words to differ by exactly 2^63.
  EXPECT_NE(static_cast<std::uint64_t>(any_signed), any);
}

TEST(Uniform, DoublesStayInTheirRanges) {
  ChaCha12 rng = ChaCha12::from_seed(13);
  double low = 1, high = 0, sum = 0;
  for (int i = 0; i < 20000; ++i) {
    double x = uniform_f64(rng, 0.01, 1.0);
    ASSERT_GE(x, 0.01);
    ASSERT_LT(x, 1.0);
    low = std::min(low, x);
    high = std::max(high, x);
    sum += x;
    double y = uniform_f64_closed(rng, -100.0, -1.0);
    ASSERT_GE(y, -100.0);
    ASSERT_LE(y, -1.0);
  }
  EXPECT_LT(low, 0.02);
  EXPECT_GT(high, 0.99);
  // The mean of a uniform draw over [0.01, 1) is (0.01 + 1) / 2 = 0.505.
  EXPECT_NEAR(sum / 20000, 0.505, 0.01);
  EXPECT_EQ(uniform_f64_closed(rng, 2.0, 2.0), 2.0);
  double wide = uniform_f64(rng, -1.7e308, 1.7e308);
  EXPECT_TRUE(wide >= -1.7e308 && wide < 1.7e308);
}

TEST(Uniform, ShuffleIsASeededPermutation) {
  std::vector<int> a(50);
  std::iota(a.begin(), a.end(), 0);
  std::vector<int> b = a;
  ChaCha12 rng_a = ChaCha12::from_seed(14);
  ChaCha12 rng_b = ChaCha12::from_seed(14);
  shuffle(rng_a, a.begin(), a.end());
  shuffle(rng_b, b.begin(), b.end());
  EXPECT_EQ(a, b);
  std::vector<int> sorted = a;
  std::sort(sorted.begin(), sorted.end());
  std::vector<int> identity(50);
  std::iota(identity.begin(), identity.end(), 0);
  EXPECT_EQ(sorted, identity);
  // Equal seeds must give equal orders, sorting back to 0..49 proves a permutation, and among 50!
  // orders the identity is practically never drawn.
  EXPECT_NE(a, identity);
}

}  // namespace
}  // namespace krandom

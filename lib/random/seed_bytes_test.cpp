/*
 * Pins seed_to_bytes to the ChaCha12 keystream: two seeds against fixed 16-byte prefixes, two
 * seeds (0 and all ones) against a full 4096-byte fill done directly with ChaCha12::from_seed, and
 * the unseeded form, where two calls must differ because each draws its own seed from the thread
 * generator.
 */
#include "random/seed_bytes.h"

#include <gtest/gtest.h>

#include <vector>

#include "random/chacha.h"

namespace krandom {
namespace {

TEST(SeedBytes, KnownPrefixes) {
  struct Case {
    std::uint64_t seed;
    std::vector<std::uint8_t> prefix;
  };
  const Case cases[] = {
      {0, {0x7f, 0x6f, 0x2c, 0xcd, 0xb2, 0x3f, 0x2a, 0xbb, 0x7b, 0x69, 0x27, 0x8e, 0x94, 0x7c,
           0x01, 0xc6}},
      {1, {0x61, 0x18, 0x30, 0xd3, 0x64, 0x1a, 0x68, 0xf9, 0x4a, 0x69, 0x0d, 0xcc, 0x25, 0xd1,
           0xf4, 0xb0}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = seed_to_bytes(c.seed);
    ASSERT_EQ(bytes.size(), kSeedBytesSize);
    // Only the 16-byte prefix is compared; the size assertion before it guarantees the buffer is
    // longer.
    EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), bytes.begin())) << c.seed;
  }
}

TEST(SeedBytes, WholeBufferIsTheKeystreamPrefix) {
  for (std::uint64_t seed : {std::uint64_t{0}, ~std::uint64_t{0}}) {
    std::vector<std::uint8_t> expected(kSeedBytesSize);
    ChaCha12::from_seed(seed).fill(expected);
    EXPECT_EQ(seed_to_bytes(seed), expected);
  }
  EXPECT_NE(seed_to_bytes(0), seed_to_bytes(~std::uint64_t{0}));
}

TEST(SeedBytes, WithoutSeedDrawsFreshOnes) {
  std::vector<std::uint8_t> a = seed_to_bytes(std::nullopt);
  std::vector<std::uint8_t> b = seed_to_bytes(std::nullopt);
  EXPECT_EQ(a.size(), kSeedBytesSize);
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace krandom

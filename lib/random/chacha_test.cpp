#include "random/chacha.h"

#include <gtest/gtest.h>

#include <vector>

namespace krandom {
namespace {

TEST(ChaCha12, SeedExpansionMatchesKnownKey) {
  Key key = expand_seed(0);
  const std::uint8_t expected[] = {0xec, 0xf2, 0x73, 0xf9, 0x81, 0xb5, 0xcd, 0x45};
  EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), key.begin()));
  EXPECT_NE(expand_seed(1), key);
}

// Words, u64s and byte fills of any size and alignment read one stream,
// across the 256-byte refill boundary.
TEST(ChaCha12, AllReadsShareOneStream) {
  std::vector<std::uint8_t> whole(600);
  ChaCha12::from_seed(7).fill(whole);

  ChaCha12 pieces = ChaCha12::from_seed(7);
  std::vector<std::uint8_t> got;
  auto append_le = [&](std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) got.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  std::uint8_t odd[253];
  pieces.fill(odd);
  got.insert(got.end(), std::begin(odd), std::end(odd));
  append_le(pieces.next_u32(), 4);
  append_le(pieces.next_u64(), 8);
  // From byte 265, one of these straddles the refill at byte 512.
  for (int i = 0; i < 40; ++i) append_le(pieces.next_u64(), 8);
  std::vector<std::uint8_t> rest(600 - got.size());
  pieces.fill(rest);
  got.insert(got.end(), rest.begin(), rest.end());
  EXPECT_EQ(got, whole);
}

// The keystream of three seeds, pinned: the first bytes and a hash of 1024
// bytes (four refills), as the one-block-at-a-time generator gave them.
TEST(ChaCha12, KeystreamIsPinned) {
  const struct {
    std::uint64_t seed;
    std::uint8_t first[8];
    std::uint64_t fnv;
  } cases[] = {
      {0, {0x7f, 0x6f, 0x2c, 0xcd, 0xb2, 0x3f, 0x2a, 0xbb}, 0xd8ef97449f276cb7},
      {1, {0x61, 0x18, 0x30, 0xd3, 0x64, 0x1a, 0x68, 0xf9}, 0x324468ad8ccb8e66},
      {20261217, {0x46, 0x9c, 0xe6, 0xc6, 0x1d, 0x36, 0xa5, 0x03}, 0x46a7afbf5f221bbc},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> bytes(1024);
    ChaCha12::from_seed(c.seed).fill(bytes);
    EXPECT_TRUE(std::equal(std::begin(c.first), std::end(c.first), bytes.begin())) << c.seed;
    std::uint64_t fnv = 1469598103934665603ULL;
    for (std::uint8_t b : bytes) fnv = (fnv ^ b) * 1099511628211ULL;
    EXPECT_EQ(fnv, c.fnv) << c.seed;
  }
}

TEST(ChaCha12, ChildrenDifferFromParentAndEachOther) {
  ChaCha12 parent = ChaCha12::from_seed(3);
  ChaCha12 first = ChaCha12::from_parent(parent);
  ChaCha12 second = ChaCha12::from_parent(parent);
  std::uint64_t a = first.next_u64();
  EXPECT_NE(a, second.next_u64());
  EXPECT_NE(a, ChaCha12::from_seed(3).next_u64());
  EXPECT_NE(ChaCha12::from_entropy().next_u64(), ChaCha12::from_entropy().next_u64());
}

}  // namespace
}  // namespace krandom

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

#include "random/record_guard.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace krandom {
namespace {

// A recursive record whose first variant (the one zero bytes pick) nests
// another node, so only the guard can stop it on an exhausted buffer.
struct Node {
  std::unique_ptr<Node> child;  // variant 0; variant 1 is a leaf
};
struct Other {};

Node build_node(Builder& b) {
  RecordGuard<Node> guard(b);
  Node node;
  if (b.choice(2) == 0) node.child = std::make_unique<Node>(build_node(b));
  return node;
}

TEST(RecordGuard, NestedSameTypeOnEmptyCursorFails) {
  for (std::size_t size : {0, 1, 7}) {
    std::vector<std::uint8_t> bytes(size, 1);
    Builder b(bytes);
    try {
      build_node(b);
      FAIL() << size;
    } catch (const NotEnoughDataError& e) {
      EXPECT_STREQ(e.what(), kNotEnoughDataMessage);
    }
    EXPECT_EQ(RecordGuard<Node>::depth_for_tests(), 0u) << size;
  }
}

TEST(RecordGuard, CountsOnlyEmptyCursorsAndOnlyItsType) {
  std::vector<std::uint8_t> one = {1};
  Builder b(one);
  {
    RecordGuard<Node> with_bytes(b);
    EXPECT_EQ(RecordGuard<Node>::depth_for_tests(), 0u);
    b.flag();
    RecordGuard<Node> first_empty(b);
    EXPECT_EQ(RecordGuard<Node>::depth_for_tests(), 1u);
    RecordGuard<Other> other_type(b);
    EXPECT_EQ(RecordGuard<Other>::depth_for_tests(), 1u);
    EXPECT_THROW(RecordGuard<Node>{b}, NotEnoughDataError);
    EXPECT_EQ(RecordGuard<Node>::depth_for_tests(), 1u);
  }
  EXPECT_EQ(RecordGuard<Node>::depth_for_tests(), 0u);
  EXPECT_EQ(RecordGuard<Other>::depth_for_tests(), 0u);
}

TEST(RecordGuard, SiblingsOnEmptyCursorSucceed) {
  Builder b({});
  for (int i = 0; i < 3; ++i) {
    RecordGuard<Node> sibling(b);
    EXPECT_EQ(RecordGuard<Node>::depth_for_tests(), 1u);
  }
}

}  // namespace
}  // namespace krandom

#include "vector/completions/response/arbitrary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kestrune::vector::completions::response {
namespace {

using streaming::AgentCompletionChunk;
using streaming::VectorCompletionChunk;
using vote::Vote;

template <class T>
size_t depth() {
  return krandom::RecordGuard<T>::depth_for_tests();
}

size_t open_guards() {
  return depth<VectorCompletionChunk>() + depth<AgentCompletionChunk>() + depth<Vote>() +
         depth<agent::completions::response::streaming::AgentCompletionChunk>() +
         depth<agent::completions::response::Usage>();
}

TEST(RandomVectorCompletionChunk, FieldsAreDrawnInDeclarationOrder) {
  // Texts take their length from the back (the trailing zeros: all empty);
  // everything else is drawn from the front.
  // clang-format off
  const std::vector<std::uint8_t> bytes = {
      0,                    // completions: none
      1,                    // votes: one
      2, 0, 0, 0,           //   swarm_index
      3, 0, 0, 0,           //   flat_swarm_index
      0,                    //   responses_ids: none
      1, 231, 132, 17, 85,  //   vote: one decimal, 10^13 as a float divided by 10^13
      0,                    //   end of vote
      0, 0, 0, 0,           //   weight
      1, 9, 0, 0, 0,        //   completion_index
      0,                    // no more votes
      0, 0,                 // scores, weights: none
      5, 0, 0, 0,           // created
      0, 0, 0, 0,           // object: its one value
      0,                    // usage: absent
      0, 0, 0, 0, 0,        // lengths of id, agent_full_id, agent_id, prompt_id, swarm
  };
  // clang-format on
  krandom::Builder b(bytes);
  VectorCompletionChunk chunk = serde::arbitrary<VectorCompletionChunk>(b);
  VectorCompletionChunk expected;
  Vote& vote = expected.votes.emplace_back();
  vote.swarm_index = 2;
  vote.flat_swarm_index = 3;
  vote.vote = {kdecimal::Decimal::from_u64(1)};
  vote.completion_index = 9;
  expected.created = 5;
  EXPECT_EQ(chunk, expected);
  EXPECT_TRUE(b.is_empty());
}

TEST(RandomVectorCompletionChunk, NoBytesGiveEmptyValuesAndHoldNoGuard) {
  krandom::Builder b({});
  EXPECT_EQ(serde::arbitrary<VectorCompletionChunk>(b), VectorCompletionChunk{});
  EXPECT_EQ(open_guards(), 0u);
}

TEST(RandomVectorCompletionChunk, AGuardThatFailsIsClosedAgain) {
  krandom::Builder b({});
  {
    krandom::RecordGuard<VectorCompletionChunk> enclosing(b);
    EXPECT_THROW(serde::arbitrary<VectorCompletionChunk>(b), krandom::NotEnoughDataError);
  }
  EXPECT_EQ(open_guards(), 0u);
  EXPECT_EQ(serde::arbitrary<VectorCompletionChunk>(b), VectorCompletionChunk{});
}

}  // namespace
}  // namespace kestrune::vector::completions::response

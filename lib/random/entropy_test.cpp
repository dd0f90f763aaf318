/*
 * Checks the thread generator and the OS source statistically rather than against known values: a
 * fill across rekeying points must hold no repeated 32-byte chunk, two threads must draw different
 * first words, and two OS fills must differ and cover all 256 byte values.
 */
#include "random/entropy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <thread>
#include <vector>

namespace krandom {
namespace {

TEST(Entropy, FillsLargeBuffersAcrossRekeying) {
  // Three rekeying points; a stuck or repeating generator shows as repeats.
  std::vector<std::uint8_t> bytes(3 * ThreadRng::kReseedAfterBytes + 100);
  thread_rng().fill(bytes);
  std::set<std::array<std::uint8_t, 32>> chunks;
  for (std::size_t i = 0; i + 32 <= bytes.size(); i += 32) {
    std::array<std::uint8_t, 32> chunk;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i), 32, chunk.begin());
    chunks.insert(chunk);
  }
  // The buffer holds 3 * 65536 + 100 = 196708 bytes, so 6147 whole chunks must all be distinct;
  // the 4 trailing bytes are not checked.
  EXPECT_EQ(chunks.size(), bytes.size() / 32);
}

TEST(Entropy, ThreadsHaveTheirOwnGenerators) {
  std::uint64_t here = thread_rng().next_u64();
  std::uint64_t there = 0;
  std::thread worker([&] { there = thread_rng().next_u64(); });
  worker.join();
  EXPECT_NE(here, there);
}

TEST(Entropy, OsFillWritesEveryByte) {
  std::vector<std::uint8_t> a(8192, 0);
  std::vector<std::uint8_t> b(8192, 0);
  fill_from_os(a);
  fill_from_os(b);
  EXPECT_NE(a, b);
  // 8192 random bytes all missing one value is vanishingly unlikely.
  EXPECT_EQ(std::set<std::uint8_t>(a.begin(), a.end()).size(), 256u);
}

}  // namespace
}  // namespace krandom

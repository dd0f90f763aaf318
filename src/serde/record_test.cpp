// The insertion-ordered map: order, replacement in place and lookups on both
// sides of the size where the hash index takes over; maps whose one-entry
// storage comes from the per-thread block pool.
#include "serde/record.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace kestrune::serde {
namespace {
struct Pooled {
  std::string text;
  bool operator==(const Pooled&) const = default;
};
}  // namespace

template <>
struct IndexMapAllocator<Pooled> {
  using type = SmallMapAllocator<std::pair<std::string, Pooled>>;
};

namespace {

std::string keys_of(const IndexMap<int>& m) {
  std::string out;
  for (const auto& [k, v] : m.entries) out += k + "=" + std::to_string(v) + ",";
  return out;
}

TEST(IndexMap, KeepsOrderAndReplacesInPlaceAtAnySize) {
  for (int n : {3, 8, 9, 40, 5000}) {
    IndexMap<int> m;
    for (int i = n - 1; i >= 0; --i) m.insert("k" + std::to_string(i), i);
    m.insert("k0", -1);  // already there: keeps its place
    ASSERT_EQ(m.entries.size(), static_cast<size_t>(n));
    EXPECT_EQ(m.entries.back().first, "k0");
    EXPECT_EQ(m.entries.back().second, -1);
    for (int i = 1; i < n; ++i) ASSERT_EQ(*m.find("k" + std::to_string(i)), i);
    EXPECT_EQ(m.find("k" + std::to_string(n)), nullptr);
    EXPECT_EQ(m.find(""), nullptr);
  }
}

TEST(IndexMap, EditsKeepLookupsRight) {
  IndexMap<int> m;
  for (int i = 0; i < 20; ++i) m.insert(std::to_string(i), i % 3);
  ASSERT_EQ(*m.find("19"), 1);
  m.erase_if([](const std::string&, int v) { return v == 0; });
  EXPECT_EQ(m.find("3"), nullptr);
  EXPECT_EQ(*m.find("4"), 1);
  m.sort_by_key();
  EXPECT_EQ(keys_of(m), "1=1,10=1,11=2,13=1,14=2,16=1,17=2,19=1,2=2,4=1,5=2,7=1,8=2,");
  EXPECT_EQ(*m.find("8"), 2);
  m.insert("0", 9);
  EXPECT_EQ(m.entries.back().first, "0");

  IndexMap<int> copy = m;
  copy.insert("8", 7);
  EXPECT_EQ(*copy.find("8"), 7);
  EXPECT_EQ(*m.find("8"), 2);
  EXPECT_FALSE(copy == m);
}

TEST(IndexMap, PooledEntriesSurviveReuseGrowthCopiesAndThreads) {
  // Blocks freed by one batch serve the next; a map grown past one entry and a
  // copy own their storage; blocks freed on a thread that ends go back.
  auto batch = [](int round) -> std::vector<IndexMap<Pooled>> {
    std::vector<IndexMap<Pooled>> maps(3000);
    for (size_t i = 0; i < maps.size(); ++i) {
      maps[i].append_new("k", Pooled{std::string(40, static_cast<char>('a' + (i + round) % 26))});
    }
    maps[7].insert("second", Pooled{"two"});
    IndexMap<Pooled> copy = maps[5];
    maps[5].insert("k", Pooled{"changed"});
    EXPECT_EQ(copy.find("k")->text, std::string(40, static_cast<char>('a' + (5 + round) % 26)));
    EXPECT_EQ(maps[5].find("k")->text, "changed");
    EXPECT_EQ(maps[7].find("second")->text, "two");
    for (size_t i = 8; i < maps.size(); ++i) {
      EXPECT_EQ(maps[i].find("k")->text[39], static_cast<char>('a' + (i + round) % 26));
    }
    return maps;
  };
  for (int round = 0; round < 3; ++round) batch(round);
  std::vector<IndexMap<Pooled>> made_here = batch(3);
  std::thread([&] {
    for (int round = 4; round < 6; ++round) batch(round);
    made_here.clear();  // made on the other thread, freed on this one
  }).join();
  EXPECT_TRUE(made_here.empty());
}

// Every length a short comparison takes apart (none, one to three bytes, the
// four- and eight-byte loads, memcmp past sixteen), differing at each position.
TEST(SameText, AgreesWithEqualityAtEveryLengthAndPosition) {
  const std::string base = "abcdefghijklmnopqrstuvwxyz";
  for (size_t n = 0; n <= 20; ++n) {
    std::string a = base.substr(0, n);
    EXPECT_TRUE(same_text(a, std::string(a))) << n;
    EXPECT_FALSE(same_text(a, base.substr(0, n + 1))) << n;
    for (size_t i = 0; i < n; ++i) {
      std::string b = a;
      b[i] = static_cast<char>(b[i] ^ 0x20);
      EXPECT_FALSE(same_text(a, b)) << n << " at " << i;
    }
  }
}

}  // namespace
}  // namespace kestrune::serde

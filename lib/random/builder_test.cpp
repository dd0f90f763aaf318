/*
 * Tests every Builder draw against hand-traced bytes: fixed-width little-endian reads, range draws
 * and how many bytes they take, flag-led lists and optionals, the choice split, and texts with
 * their length cut from the back. Most cases also check the bytes left, because each later draw
 * begins exactly where the last one stopped.
 */
#include "random/builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace krandom {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Builder, FixedWidthDraws) {
  // Traced: 0x03 has its low bit set and 0x02 does not; 01 02 03 04 gives 0x04030201; 00 00 80 3f
  // gives 0x3f800000, the bits of 1.0f; only aa bb remain for the last u32.
  Bytes bytes = {0x03, 0x02, 0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x80, 0x3f, 0xaa, 0xbb};
  Builder b(bytes);
  EXPECT_TRUE(b.flag());
  EXPECT_FALSE(b.flag());
  EXPECT_EQ(b.u32(), 0x04030201u);
  EXPECT_EQ(b.f32(), 1.0f);
  EXPECT_EQ(b.u32(), 0xbbaau);  // missing high bytes are zero
  EXPECT_TRUE(b.is_empty());
  EXPECT_FALSE(b.flag());
  EXPECT_EQ(b.u32(), 0u);
  EXPECT_EQ(b.f32(), 0.0f);
  EXPECT_EQ(b.text(), "");

  // ff×4 reads as -1, 00 00 c0 7f as a NaN, 34 12 as 0x1234, then fe; the lone 56 is a u16 with a
  // zero high byte, and after it u8 gives 0.
  Bytes signs = {0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0xc0, 0x7f, 0x34, 0x12, 0xfe, 0x56};
  Builder s(signs);
  EXPECT_EQ(s.i32(), -1);
  EXPECT_TRUE(std::isnan(s.f32()));
  EXPECT_EQ(s.u16(), 0x1234u);
  EXPECT_EQ(s.u8(), 0xfeu);
  EXPECT_EQ(s.u16(), 0x56u);
  EXPECT_EQ(s.u8(), 0u);
}

TEST(Builder, IntegersInRanges) {
  struct Case {
    Bytes bytes;
    std::int64_t lo, hi, expected;
    std::size_t consumed;
  };
  // Traces: -10..10 spans 20, one byte, so 0x19 = 25 mod 21 = 4 gives -6; 0..256 spans 256, two
  // bytes, 0x0102 = 258 mod 257 = 1; the full int64 range takes at most four bytes, 00 00 00 05,
  // giving INT64_MIN + 5; 0x06 mod 4 = 2.
  const Case cases[] = {
      {{0x07}, 3, 3, 3, 0},
      {{}, -5, 5, -5, 0},
      {{0x19}, -10, 10, -6, 1},  // 25 mod 21
      {{0xff, 0x01}, 0, 255, 255, 1},
      {{0x01, 0x02, 0x09}, 0, 256, 1, 2},  // 0x0102 mod 257, big-endian
      {{0x01}, 0, 256, 1, 1},              // ran out after one byte
      {{0x00, 0x00, 0x00, 0x05, 0x09}, INT64_MIN, INT64_MAX, INT64_MIN + 5, 4},
      {{0x02}, 0, 3, 2, 1},
      {{0x06}, 0, 3, 2, 1},
  };
  for (const Case& c : cases) {
    Builder b(c.bytes);
    EXPECT_EQ(b.int_in_range(c.lo, c.hi), c.expected) << c.lo << ".." << c.hi;
    EXPECT_EQ(c.bytes.size() - b.remaining(), c.consumed) << c.lo << ".." << c.hi;
  }
  Bytes full = {0x01, 0x02, 0x03, 0x04, 0x05};
  Builder b(full);
  // Four bytes at most, 0x01020304; the span is UINT64_MAX, so the value is added with no modulo
  // and the fifth byte stays.
  EXPECT_EQ(b.uint_in_range(0, UINT64_MAX), 0x01020304u);
}

TEST(Builder, ListsAndOptionalsAreFlagLed) {
  // 0x01 and 0x03 have low bit 1 and add 7 and 8; 0x02 ends the list; 0x00 gives absent; 0x09 then
  // 0x01 gives 1; the bytes then run out, so the last flag is false.
  Bytes bytes = {0x01, 0x07, 0x03, 0x08, 0x02, 0x00, 0x09, 0x01};
  Builder b(bytes);
  auto byte = [](Builder& x) { return x.u8(); };
  EXPECT_EQ(draw_list(b, byte), (std::vector<std::uint8_t>{7, 8}));  // 0x02 ends it
  EXPECT_EQ(draw_optional(b, byte), std::nullopt);
  EXPECT_EQ(draw_optional(b, byte), std::optional<std::uint8_t>{1});
  EXPECT_EQ(draw_optional(b, byte), std::nullopt);
  Builder empty({});
  EXPECT_TRUE(draw_list(empty, byte).empty());
}

TEST(Builder, ChoiceSplitsTheRangeEvenly) {
  struct Case {
    std::uint32_t n;
    std::uint64_t k, expected;
  };
  // (n * k) >> 32 traced: 0x2aaaaaaa * 6 = 0xfffffffc gives 0, 0x2aaaaaab * 6 = 0x100000002 gives
  // 1, and 0xffffffff * 6 gives 5, the last of six.
  const Case cases[] = {
      {0x7fffffff, 2, 0}, {0x80000000, 2, 1}, {0x2aaaaaaa, 6, 0},
      {0x2aaaaaab, 6, 1}, {0xffffffff, 6, 5}, {0xffffffff, 1, 0},
  };
  for (const Case& c : cases) {
    Bytes bytes(4);
    std::memcpy(bytes.data(), &c.n, 4);  // little-endian host
    Builder b(bytes);
    EXPECT_EQ(b.choice(c.k), c.expected) << std::hex << c.n << " of " << c.k;
  }
}

TEST(Builder, Texts) {
  struct Case {
    Bytes bytes;
    std::string expected;
    std::size_t remaining;
  };
  // Traces: 'h','i',0x02 has one tail byte and a range 0..2, so 2 gives "hi"; 0xed 0xa0 fails the
  // second-byte rule for 0xED, so nothing is taken and three bytes stay; e2 82 ac e2 82 stops
  // after the first sequence because the second lacks its third byte.
  const Case cases[] = {
      {{}, "", 0},
      {{'a'}, "", 0},                               // the single byte is the length
      {{'h', 'i', 0x02}, "hi", 0},
      {{'a', 'b', 0x05}, "ab", 0},                  // 5 mod 3
      {{'a', 'b', 0x00}, "", 2},
      {{'a', 0xff, 'b', 0x03}, "a", 2},             // longest valid prefix only
      {{0xe2, 0x82, 0xac, 0xe2, 0x82, 0x05}, "\xe2\x82\xac", 2},  // cut sequence
      {{0xed, 0xa0, 0x80, 0x03}, "", 3},            // surrogate
      {{0xc0, 0x80, 0x02}, "", 2},                  // overlong
      {{0xf4, 0x90, 0x80, 0x80, 0x04}, "", 4},      // above U+10FFFF
      {{0xf0, 0x9f, 0x98, 0x80, 0x04}, "\xf0\x9f\x98\x80", 0},
  };
  for (const Case& c : cases) {
    Builder b(c.bytes);
    EXPECT_EQ(b.text(), c.expected) << c.bytes.size();
    EXPECT_EQ(b.remaining(), c.remaining) << c.bytes.size();
  }
}

TEST(Builder, TextLengthFromTwoTailBytes) {
  // 300 bytes: the last two give the length, the earlier one first.
  Bytes bytes(300, 'x');
  // Two tail bytes read big-endian give 256; the range 0..298 needs two bytes, and 256 mod 299 =
  // 256.
  bytes[298] = 0x01;
  bytes[299] = 0x00;
  Builder b(bytes);
  EXPECT_EQ(b.text(), std::string(256, 'x'));
  EXPECT_EQ(b.remaining(), 300u - 2 - 256);

  // Over 65537 bytes the last four are cut off; a length up to 69996 needs
  // only the first three of them.
  Bytes big(70000, 'y');
  big[69996] = 0x00;
  big[69997] = 0x00;
  big[69998] = 0x03;
  // 00 00 03 reads as 3, 3 mod 69997 = 3, and the fourth tail byte 0x77 is cut off without being
  // read.
  big[69999] = 0x77;
  Builder c(big);
  EXPECT_EQ(c.text(), "yyy");
  EXPECT_EQ(c.remaining(), 70000u - 4 - 3);
}

}  // namespace
}  // namespace krandom

#include "arbitrary_util.h"

#include <gtest/gtest.h>

#include <vector>

#include "serde/json.h"

namespace kestrune::arbitrary_util {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ArbitraryUtil, IntegerLists) {
  struct Case {
    Bytes bytes;
    std::vector<std::int64_t> i64;
    std::vector<std::uint64_t> u64;
  };
  const Case cases[] = {
      {{}, {}, {}},
      {{0x01, 0xff, 0xff, 0xff, 0xff, 0x00}, {-1}, {4294967295}},
      {{0x01, 0x00, 0x00, 0x00, 0x80, 0x01, 0x07, 0x00, 0x00, 0x00, 0x02},
       {-2147483648, 7},
       {2147483648, 7}},
      {{0x03, 0x05}, {5}, {5}},  // cut short: the element takes what is left
  };
  for (const Case& c : cases) {
    krandom::Builder a(c.bytes);
    EXPECT_EQ(arbitrary_vec_i64(a), c.i64);
    krandom::Builder b(c.bytes);
    EXPECT_EQ(arbitrary_vec_u64(b), c.u64);
  }
}

TEST(ArbitraryUtil, Optionals) {
  Bytes absent = {0x00, 0x09};
  krandom::Builder a(absent);
  EXPECT_EQ(arbitrary_option_u64(a), std::nullopt);
  EXPECT_EQ(a.remaining(), 1u);

  Bytes present = {0x01, 0xff, 0xff, 0xff, 0xff};
  krandom::Builder b(present);
  EXPECT_EQ(arbitrary_option_u64(b), 4294967295u);

  Bytes empty_list = {0x01, 0x00};
  krandom::Builder c(empty_list);
  EXPECT_EQ(arbitrary_option_vec_i64(c), std::vector<std::int64_t>{});

  Bytes one = {0x01, 0x01, 0xfe, 0xff, 0xff, 0xff};
  krandom::Builder d(one);
  EXPECT_EQ(arbitrary_option_vec_i64(d), std::vector<std::int64_t>{-2});

  krandom::Builder none({});
  EXPECT_EQ(arbitrary_option_vec_i64(none), std::nullopt);
}

TEST(ArbitraryUtil, Decimals) {
  struct Case {
    Bytes bytes;  // the float's bits, little-endian
    const char* expected;
  };
  const Case cases[] = {
      {{}, "0"},
      {{0x00, 0x00, 0x00, 0x00}, "0"},
      {{0x00, 0x00, 0xc0, 0x7f}, "0"},  // NaN
      {{0x00, 0x00, 0x80, 0x7f}, "0"},  // +infinity
      {{0x00, 0x00, 0x80, 0xff}, "0"},  // -infinity
      {{0xe7, 0x84, 0x11, 0x55}, "1"},  // the divisor itself
      {{0xbf, 0x87, 0x2a, 0x58}, "75"},
      {{0x00, 0x00, 0x80, 0x3f}, "0.00000000000010000001"},  // 1.0
      {{0x64, 0x20, 0xf1, 0xc7}, "-0.000000012345678"},
      {{0x9e, 0xc9, 0x7f, 0x7f}, "34000001047307299376332800"},  // 3.4e38
      {{0x60, 0x42, 0xa2, 0x0d}, "0"},  // quotient 1e-43 is below 10^-28
  };
  for (const Case& c : cases) {
    krandom::Builder b(c.bytes);
    EXPECT_EQ(arbitrary_decimal(b).to_string(), c.expected);
  }
}

TEST(ArbitraryUtil, DecimalLists) {
  Bytes bytes = {0x01,                                                          // row
                 0x01, 0xe7, 0x84, 0x11, 0x55, 0x01, 0xbf, 0x87, 0x2a, 0x58, 0x00,  // [1, 75]
                 0x01, 0x00,                                                      // row []
                 0x00};
  krandom::Builder a(bytes);
  std::vector<std::vector<kdecimal::Decimal>> rows = arbitrary_vec_vec_decimal(a);
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(rows[0].size(), 2u);
  EXPECT_EQ(rows[0][0].to_string(), "1");
  EXPECT_EQ(rows[0][1].to_string(), "75");
  EXPECT_TRUE(rows[1].empty());
  EXPECT_TRUE(a.is_empty());

  krandom::Builder b(bytes);
  b.flag();  // skip the row flag, the first element's flag and its float
  b.flag();
  b.u32();
  std::vector<kdecimal::Decimal> flat = arbitrary_vec_decimal(b);
  ASSERT_EQ(flat.size(), 1u);
  EXPECT_EQ(flat[0].to_string(), "75");
}

TEST(ArbitraryUtil, JsonValues) {
  struct Case {
    Bytes bytes;
    const char* json;
  };
  const Case cases[] = {
      {{}, "null"},
      {{0x00, 0x02, 0x05, 0x00, 0x00, 0x00}, "5"},
      {{0x00, 0x02, 0xff, 0xff, 0xff, 0xff}, "-1"},  // integers are signed
      {{0x00, 0x01, 0x01}, "true"},
      {{0x00, 0x07}, "\"\""},  // the scalar kind is taken mod 4: a text, empty with no bytes left
      {{0x00, 0x03, 'h', 'i', 0x02}, "\"hi\""},  // the length 2 comes from the last byte
      {{0x01, 0x01, 0x01, 0x00, 0x00, 0x00}, "[null]"},
      {{0x01, 0x01, 0x01, 0x01, 0x01}, "[[]]"},  // cut short: open containers close
      // {"k": 1, "j": 3, "k": 2}: the repeated key keeps its place, takes the last value.
      {{0x01, 0x00, 0x01, 'k', 0x00, 0x02, 0x01, 0x00, 0x00, 0x00, 0x01, 'j', 0x00, 0x02, 0x03,
        0x00, 0x00, 0x00, 0x01, 'k', 0x00, 0x02, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x01},
       R"({"k":2,"j":3})"},
  };
  for (const Case& c : cases) {
    krandom::Builder b(c.bytes);
    EXPECT_EQ(serde::to_json(arbitrary_json_value(b)), c.json);
  }
}

TEST(ArbitraryUtil, JsonValueDepthIsBoundOnlyByTheBytes) {
  Bytes opens(4096, 0x01);  // every flag opens another array
  krandom::Builder b(opens);
  serde::Value v = arbitrary_json_value(b);
  int depth = 0;
  for (const serde::Value* p = &v; p->is_list() && !p->as_list().empty(); p = &p->as_list()[0]) ++depth;
  EXPECT_EQ(depth, 4096 / 3);
}

}  // namespace
}  // namespace kestrune::arbitrary_util

// Values drawn from fixed byte buffers: the order of draws, each leaf's draw,
// the variant choice, the overrides and the per-type guard.
#include "serde/arbitrary.h"

#include <gtest/gtest.h>

#include "decimal_readers.h"
#include "serde/codec.h"

namespace kestrune::serde {
namespace {

using Bytes = std::vector<uint8_t>;

template <class T>
std::string drawn(const Bytes& bytes) {
  krandom::Builder b(bytes);
  return to_json(arbitrary<T>(b));
}

struct Leaves {
  bool flag = false;
  uint8_t byte = 0;
  uint16_t half = 0;
  uint32_t word = 0;
  int32_t signed_word = 0;
  uint64_t wide = 0;
  int64_t signed_wide = 0;
  std::optional<uint32_t> maybe;
  std::vector<uint8_t> list;
  std::string text;
  static constexpr std::string_view kName = "Leaves";
  static constexpr auto fields() {
    return std::tuple(field<&Leaves::flag>("flag"), field<&Leaves::byte>("byte"),
                      field<&Leaves::half>("half"), field<&Leaves::word>("word"),
                      field<&Leaves::signed_word>("signed_word"), field<&Leaves::wide>("wide"),
                      field<&Leaves::signed_wide>("signed_wide"), field<&Leaves::maybe>("maybe"),
                      field<&Leaves::list>("list"), field<&Leaves::text>("text"));
  }
};

TEST(Arbitrary, RecordsDrawTheirFieldsInOrder) {
  Bytes bytes = {0x03,                          // flag: the lowest bit
                 0xab,                          // byte
                 0x34, 0x12,                    // half, little-endian
                 0x78, 0x56, 0x34, 0x12,        // word
                 0xfe, 0xff, 0xff, 0xff,        // signed_word
                 0xff, 0xff, 0xff, 0xff,        // wide: a 32-bit draw widened
                 0x00, 0x00, 0x00, 0x80,        // signed_wide: a signed 32-bit draw widened
                 0x01, 0x07, 0x00, 0x00, 0x00,  // maybe: flag, value
                 0x01, 0x05, 0x01, 0x06, 0x00,  // list: flag before each element
                 'o',  'k',  0x02};             // text: its length 2 from the last byte
  EXPECT_EQ(
      drawn<Leaves>(bytes),
      R"({"flag":true,"byte":171,"half":4660,"word":305419896,"signed_word":-2,"wide":4294967295,)"
      R"("signed_wide":-2147483648,"maybe":7,"list":[5,6],"text":"ok"})");
  EXPECT_EQ(
      drawn<Leaves>({}),
      R"({"flag":false,"byte":0,"half":0,"word":0,"signed_word":0,"wide":0,"signed_wide":0,"list":[],"text":""})");
}

struct Extras {
  kdecimal::Decimal cost;
  Value body;
  static constexpr std::string_view kName = "Extras";
  static constexpr auto fields() {
    return std::tuple(field<&Extras::cost>("cost"), field<&Extras::body>("body"));
  }
};

TEST(Arbitrary, DecimalsAndJsonUseTheSharedHelpers) {
  EXPECT_EQ(drawn<Extras>({0xe7, 0x84, 0x11, 0x55, 0x00, 0x02, 0x05, 0x00, 0x00, 0x00}),
            R"({"cost":1.0,"body":5})");
}

struct Circle {
  uint8_t r = 0;
  static constexpr std::string_view kName = "Circle";
  static constexpr auto fields() { return std::tuple(field<&Circle::r>("r")); }
};
struct Shape {
  std::variant<Circle, Unit, std::string> value;
  static constexpr auto union_info() { return external<3>("Shape", {"circle", "none", "label"}); }
};

TEST(Arbitrary, UnionsChooseAmongVariantsInOrder) {
  struct Case {
    Bytes bytes;
    const char* json;
    size_t left;
  } cases[] = {
      {{}, R"({"circle":{"r":0}})", 0},
      {{0x55, 0x55, 0x55, 0x55, 0x09, 0xee}, R"({"circle":{"r":9}})", 1},  // (n * 3) >> 32 = 0
      {{0x56, 0x55, 0x55, 0x55, 0xee}, R"("none")", 1},                    // 1: nothing more drawn
      {{0xff, 0xff, 0xff, 0xff, 'x', 0x01}, R"({"label":"x"})", 0},
      {{0x00, 0x00, 0x00, 0x80, 0xee}, R"("none")", 1},  // one 32-bit draw, even for few variants
  };
  for (const Case& c : cases) {
    krandom::Builder b(c.bytes);
    EXPECT_EQ(to_json(arbitrary<Shape>(b)), c.json);
    EXPECT_EQ(b.remaining(), c.left);
  }
}

uint64_t from_u16(krandom::Builder& b) {
  return b.u16();
}

// Draws a flag first, the way some unions pick their variant.
struct FlagShape {
  std::variant<Unit, Unit> value;
  static constexpr auto union_info() { return external<2>("FlagShape", {"yes", "no"}); }
  static FlagShape arbitrary(krandom::Builder& b) {
    FlagShape out;
    if (!b.flag()) out.value.emplace<1>();
    return out;
  }
};

struct Overrides {
  std::optional<uint64_t> count;
  std::optional<std::string> never;
  uint64_t small = 0;
  FlagShape shape;
  static constexpr std::string_view kName = "Overrides";
  static constexpr auto fields() {
    return std::tuple(
        field<&Overrides::count, DrawWith<arbitrary_util::arbitrary_option_u64>>("count"),
        field<&Overrides::never, NoDraw>("never"),
        field<&Overrides::small, DrawWith<from_u16>>("small"), field<&Overrides::shape>("shape"));
  }
};

TEST(Arbitrary, FieldsAndTypesMayOverrideTheirDraw) {
  EXPECT_EQ(drawn<Overrides>({0x01, 0x01, 0x00, 0x00, 0x00, 0xff, 0xff, 0x01, 0xee}),
            R"({"count":1,"small":65535,"shape":"yes"})");
  EXPECT_EQ(drawn<Overrides>({0x00, 0x02, 0x01, 0x00}), R"({"small":258,"shape":"no"})");
}

// A node that always holds another node, with no flag in between: only the
// bytes consumed by its text and the guard end the chain.
struct Chain;
struct AlwaysNext {
  static std::vector<Chain> arbitrary(krandom::Builder& b);
};
struct Chain {
  std::string label;
  std::vector<Chain> next;
  static constexpr std::string_view kName = "Chain";
  static constexpr auto fields() {
    return std::tuple(field<&Chain::label>("label"), field<&Chain::next, AlwaysNext>("next"));
  }
};
std::vector<Chain> AlwaysNext::arbitrary(krandom::Builder& b) {
  return {serde::arbitrary<Chain>(b)};
}

// A list of nodes stops at the first false flag, so its guard never fires.
struct Tree {
  std::vector<Tree> children;
  static constexpr std::string_view kName = "Tree";
  static constexpr auto fields() { return std::tuple(field<&Tree::children>("children")); }
};

TEST(Arbitrary, GuardStopsATypeNestingInItselfOnceBytesRunOut) {
  for (const Bytes& bytes : {Bytes{}, Bytes{0x00}, Bytes(300, 0x41), Bytes(4096, 0x00)}) {
    krandom::Builder b(bytes);
    EXPECT_THROW(arbitrary<Chain>(b), krandom::NotEnoughDataError) << bytes.size();
    EXPECT_EQ(krandom::RecordGuard<Chain>::depth_for_tests(), 0u);
  }
  EXPECT_EQ(drawn<Tree>({}), R"({"children":[]})");
  EXPECT_EQ(drawn<Tree>({0x01, 0x00, 0x01}), R"({"children":[{"children":[]},{"children":[]}]})");
  EXPECT_EQ(drawn<Tree>({0x01, 0x01}), R"({"children":[{"children":[{"children":[]}]}]})");
}

TEST(Arbitrary, NestingIsCappedBeforeTheStackIs) {
  // n flags of 1 open n + 1 nested trees.
  Bytes deepest(kMaxDepth - 1, 0x01);
  krandom::Builder a(deepest);
  EXPECT_NO_THROW(arbitrary<Tree>(a));
  Bytes too_deep(kMaxDepth, 0x01);
  krandom::Builder b(too_deep);
  EXPECT_THROW(arbitrary<Tree>(b), krandom::NotEnoughDataError);
  EXPECT_NO_THROW(arbitrary<Tree>(a));  // the count is back to 0 after the failure
}

}  // namespace
}  // namespace kestrune::serde

// Ints to floats: the nearest double, ties to even, where the rounding
// decides it (halfway between two doubles, a bit either side of halfway,
// the deciding bit far below the top limb or at its very top) and at the end
// of the float range, where rounding up reaches infinity.
#include <gtest/gtest.h>

#include <cmath>
#include <ios>

#include "starlark/starlark.h"

namespace starlark {
namespace {

struct ToFloat {
  const char* src;  // the int, in Starlark
  double want;      // Python's float() of it; infinity where that overflows
};

const ToFloat kToFloat[] = {
    {"(1 << 53) + 1", 0x1p53},
    {"(1 << 53) + 3", 0x1.0000000000002p53},
    {"1 << 63", 0x1p63},
    {"(1 << 64) - 1", 0x1p64},
    {"(1 << 64) - (1 << 10)", 0x1p64},
    {"(1 << 64) + (1 << 11)", 0x1p64},
    {"(1 << 64) + (1 << 11) + 1", 0x1.0000000000001p64},
    {"(1 << 64) + (1 << 11) - 1", 0x1p64},
    {"(1 << 64) + 3 * (1 << 11)", 0x1.0000000000002p64},
    {"(1 << 127) + (1 << 74)", 0x1p127},
    {"(1 << 127) + (1 << 74) + 1", 0x1.0000000000001p127},
    {"(1 << 127) + 3 * (1 << 74)", 0x1.0000000000002p127},
    {"((1 << 53) + 1) << 70", 0x1p123},
    {"(((1 << 53) + 1) << 70) + 1", 0x1.0000000000001p123},
    {"(((1 << 53) + 1) << 70) - 1", 0x1p123},
    {"((1 << 53) + 3) << 70", 0x1.0000000000002p123},
    {"((1 << 53) + 1) << 139", 0x1p192},
    {"(((1 << 53) + 1) << 139) + 1", 0x1.0000000000001p192},
    {"((1 << 53) + 1) << 970", 0x1p1023},
    {"(((1 << 53) + 1) << 970) + 1", 0x1.0000000000001p1023},
    {"-((1 << 53) + 3) << 70", -0x1.0000000000002p123},
    {"-(((1 << 53) + 1) << 139) - 1", -0x1.0000000000001p192},
    {"88097171717062876288", 0x1.31a601babe07dp66},
    {"36697656875761912278", 0x1.fd48447ef8f5dp64},
    {"19590098500637583424", 0x1.0fde02cb256a7p64},
    {"(1 << 1024) - (1 << 970) - 1", 0x1.fffffffffffffp1023},
    {"(1 << 1024) - (1 << 970)", HUGE_VAL},
    {"-(1 << 1024) + (1 << 970)", -HUGE_VAL},
    {"1 << 1024", HUGE_VAL},
    {"1 << 131071", HUGE_VAL},
};

TEST(IntToFloat, IsTheNearestDoubleTiesToEven) {
  for (const ToFloat& c : kToFloat) {
    Evaluation ev(Globals::standard());
    std::string error;
    ASSERT_TRUE(ev.parse(c.src, "expression", syntax::Dialect::kit(), &error)) << error;
    Value v;
    ASSERT_TRUE(ev.run(&v, &error)) << c.src << "\n" << error;
    double got = int_to_double_sat(v);
    EXPECT_EQ(got, c.want) << c.src << ": " << std::hexfloat << got << ", want " << c.want;
  }
}

}  // namespace
}  // namespace starlark

// Integer arithmetic: int64 with overflow checks, falling back to BigInt.
// Results are normalised through Heap::big so small values stay inline.
#include <charconv>
#include <cmath>
#include <limits>

#include "starlark/eval/ops.h"

namespace starlark {

using syntax::BinaryOp;

namespace {

// Big-int work is charged by its cost, about one unit per limb operation, so
// that a loop of big operations reaches the cancel check as soon as any other
// loop does: a single one takes milliseconds.
int64_t limbs(const BigInt& x) {
  return static_cast<int64_t>(x.backend().size());
}
// Schoolbook multiplication, division and decimal conversion.
void charge_product(const BigInt& x, const BigInt& y) {
  charge(limbs(x) * limbs(y));
}
void charge_linear(const BigInt& x, const BigInt& y) {
  charge(limbs(x) + limbs(y));
}

}  // namespace

BigInt to_big(Value a) {
  return a.tag == Tag::Int ? BigInt(a.i) : as_big(a);
}

BigInt big_from_double(double f) {
  int exp;
  double m = std::frexp(f, &exp);  // f = m * 2^exp, 0.5 <= |m| < 1
  auto mant = static_cast<int64_t>(std::ldexp(m, 53));
  exp -= 53;
  BigInt r(mant);
  if (exp > 0)
    r <<= exp;
  else if (exp < 0)
    r /= BigInt(1) << -exp;  // exact for integral f
  return r;
}

Value int_from_double(Heap& h, double f) {
  if (f >= -9.2e18 && f <= 9.2e18) return Value::integer(static_cast<int64_t>(f));
  return h.big(big_from_double(std::trunc(f)));
}

bool as_int64(Value v, int64_t* out) {
  if (v.tag != Tag::Int) return false;
  *out = v.i;
  return true;
}

// The nearest double, ties to even. cpp_int's own conversion rounds once per
// limb it adds, and so may end a unit in the last place off. Here the top 64
// bits are converted at once with every bit below them folded into the lowest
// (11 bits lie between it and a double's 53, so it only breaks a tie): one
// rounding. The scaling is exact, or infinite past the float range.
static double big_to_double(const BigInt& x) {
  static_assert(sizeof(boost::multiprecision::limb_type) == 8);
  const auto* p = x.backend().limbs();
  size_t n = x.backend().size();
  double d;
  if (n == 1) {
    d = static_cast<double>(p[0]);
  } else {
    int lead = __builtin_clzll(p[n - 1]);
    uint64_t top = lead ? p[n - 1] << lead | p[n - 2] >> (64 - lead) : p[n - 1];
    bool below = (lead ? p[n - 2] << lead : p[n - 2]) != 0;
    for (size_t i = 0; i + 2 < n && !below; i++) below = p[i] != 0;
    d = std::ldexp(static_cast<double>(top | below), static_cast<int>(64 * (n - 1)) - lead);
  }
  return x.sign() < 0 ? -d : d;
}

double int_to_double_sat(Value a) {
  if (a.tag == Tag::Int) return static_cast<double>(a.i);
  return a.tag == Tag::BigInt ? big_to_double(as_big(a)) : 0.0;
}

double int_to_double(Value a) {
  double d = int_to_double_sat(a);
  if (std::isinf(d)) fail(err::int_to_float());
  return d;
}

int int_cmp(Value a, Value b) {
  if (a.tag == Tag::Int && b.tag == Tag::Int) return a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
  BigInt x = to_big(a), y = to_big(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

int float_int_cmp(double f, Value i) {
  if (std::isnan(f)) return 1;
  if (std::isinf(f)) return f > 0 ? 1 : -1;
  if (i.tag == Tag::Int && std::fabs(f) < 9.0e15 && i.i > -(1ll << 53) && i.i < (1ll << 53)) {
    double d = static_cast<double>(i.i);
    return f < d ? -1 : (f > d ? 1 : 0);
  }
  // Exact: compare floor(f) as an integer, then the fractional part.
  double fl = std::floor(f);
  BigInt x = big_from_double(fl), y = to_big(i);
  if (x < y) return -1;
  if (x > y) return 1;
  return f > fl ? 1 : 0;
}

std::string int_to_string(Value a, int base) {
  if (a.tag == Tag::Int) {
    char buf[72];
    auto r = std::to_chars(buf, buf + sizeof buf, a.i, base);
    return std::string(buf, r.ptr);
  }
  const BigInt& big = as_big(a);
  if (base == 10) {
    charge_product(big, big);
    return big.str();
  }
  charge_linear(big, big);
  // Printed from the magnitude: the library's own signed hex is not "-ff".
  BigInt v = big;
  bool neg = v < 0;
  if (neg) v = -v;
  std::string digits = v.str(0, base == 16 ? std::ios_base::hex : std::ios_base::oct);
  return neg ? "-" + digits : digits;
}

BigInt parse_digits(std::string_view digits, int base) {
  // Digits go in by the word: one multiplication per word, not per digit.
  BigInt r = 0;
  uint64_t word = 0, scale = 1;
  for (char c : digits) {
    if (c == '_') continue;
    int d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    word = word * base + d;
    scale *= base;
    if (scale > UINT64_MAX / 36 / 36) {
      charge(limbs(r));
      r = r * scale + word;
      word = 0;
      scale = 1;
    }
  }
  if (scale > 1) r = r * scale + word;
  return r;
}

Value int_add(Heap& h, Value a, Value b) {
  int64_t r;
  if (a.tag == Tag::Int && b.tag == Tag::Int && !__builtin_add_overflow(a.i, b.i, &r))
    return Value::integer(r);
  BigInt x = to_big(a), y = to_big(b);
  charge_linear(x, y);
  return h.big(x + y);
}

Value int_sub(Heap& h, Value a, Value b) {
  int64_t r;
  if (a.tag == Tag::Int && b.tag == Tag::Int && !__builtin_sub_overflow(a.i, b.i, &r))
    return Value::integer(r);
  BigInt x = to_big(a), y = to_big(b);
  charge_linear(x, y);
  return h.big(x - y);
}

Value int_mul(Heap& h, Value a, Value b) {
  int64_t r;
  if (a.tag == Tag::Int && b.tag == Tag::Int && !__builtin_mul_overflow(a.i, b.i, &r))
    return Value::integer(r);
  BigInt x = to_big(a), y = to_big(b);
  charge_product(x, y);
  return h.big(x * y);
}

static bool is_zero(Value b) {
  return b.tag == Tag::Int && b.i == 0;
}

Value int_floordiv(Heap& h, Value a, Value b) {
  if (is_zero(b)) fail(err::division_by_zero("//"));
  if (a.tag == Tag::Int && b.tag == Tag::Int && !(a.i == INT64_MIN && b.i == -1)) {
    int64_t q = a.i / b.i;
    if ((a.i % b.i != 0) && ((a.i < 0) != (b.i < 0))) q--;
    return Value::integer(q);
  }
  BigInt x = to_big(a), y = to_big(b);
  charge_product(x, y);
  BigInt q, r;
  boost::multiprecision::divide_qr(x, y, q, r);
  if (r != 0 && ((r < 0) != (y < 0))) q -= 1;
  return h.big(q);
}

Value int_mod(Heap& h, Value a, Value b) {
  if (is_zero(b)) fail(err::division_by_zero("%"));
  if (a.tag == Tag::Int && b.tag == Tag::Int) {
    if (b.i == -1) return Value::integer(0);
    int64_t r = a.i % b.i;
    if (r != 0 && ((r < 0) != (b.i < 0))) r += b.i;
    return Value::integer(r);
  }
  BigInt x = to_big(a), y = to_big(b);
  charge_product(x, y);
  BigInt r = x % y;
  if (r != 0 && ((r < 0) != (y < 0))) r += y;
  return h.big(r);
}

// Floor shift for negative BigInts, which cpp_int does not round that way.
static BigInt shift_right(const BigInt& x, unsigned n) {
  if (x >= 0) return x >> n;
  return -((-x - 1) >> n) - 1;
}

Value int_bitop(Heap& h, BinaryOp op, Value a, Value b) {
  if (op == BinaryOp::Shl || op == BinaryOp::Shr) {
    if (int_cmp(b, Value::integer(0)) < 0) fail(err::negative_shift(int_to_string(b)));
    if (op == BinaryOp::Shr) {
      if (b.tag != Tag::Int || b.i >= kMaxIntBits)
        return Value::integer(int_cmp(a, Value::integer(0)) < 0 ? -1 : 0);
      if (a.tag == Tag::Int) return Value::integer(b.i >= 63 ? (a.i < 0 ? -1 : 0) : a.i >> b.i);
      charge_linear(as_big(a), as_big(a));
      return h.big(shift_right(as_big(a), static_cast<unsigned>(b.i)));
    }
    if (a.tag == Tag::Int && a.i == 0) return a;  // however far it is shifted
    if (b.tag != Tag::Int || b.i >= kMaxIntBits) fail(err::shift_too_large(int_to_string(b)));
    if (a.tag == Tag::Int && b.i < 62) {
      int64_t lim = INT64_MAX >> b.i;
      if (a.i <= lim && a.i >= -lim) return Value::integer(a.i * (int64_t(1) << b.i));
    }
    BigInt x = to_big(a);
    charge(limbs(x) + b.i / 64);
    return h.big(x << static_cast<unsigned>(b.i));
  }
  if (a.tag == Tag::Int && b.tag == Tag::Int) {
    switch (op) {
      case BinaryOp::BitAnd:
        return Value::integer(a.i & b.i);
      case BinaryOp::BitOr:
        return Value::integer(a.i | b.i);
      default:
        return Value::integer(a.i ^ b.i);
    }
  }
  BigInt x = to_big(a), y = to_big(b);
  charge_linear(x, y);
  switch (op) {
    case BinaryOp::BitAnd:
      return h.big(x & y);
    case BinaryOp::BitOr:
      return h.big(x | y);
    default:
      return h.big(x ^ y);
  }
}

Value int_neg(Heap& h, Value a) {
  if (a.tag == Tag::Int && a.i != INT64_MIN) return Value::integer(-a.i);
  return h.big(-to_big(a));
}

Value int_invert(Heap& h, Value a) {
  if (a.tag == Tag::Int) return Value::integer(~a.i);
  return h.big(-as_big(a) - 1);
}

}  // namespace starlark

// UTF-8 helpers and the parsing of numbers from strings for int() and float().
#include "starlark/eval/strings.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "starlark/eval/ops.h"

namespace starlark {

size_t decode_utf8(std::string_view s, size_t i, uint32_t* cp) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 1) {
    *cp = c;
    return 1;
  }
  if (n == 0 || i + n > s.size()) {
    *cp = 0xFFFD;
    return 1;
  }
  uint32_t v = c & (0x7F >> n);
  for (size_t k = 1; k < n; k++) {
    if ((b(i + k) & 0xC0) != 0x80) {
      *cp = 0xFFFD;
      return 1;
    }
    v = (v << 6) | (b(i + k) & 0x3F);
  }
  static const uint32_t min_for_len[] = {0, 0, 0x80, 0x800, 0x10000};
  if (v < min_for_len[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
    *cp = 0xFFFD;
    return 1;
  }
  *cp = v;
  return n;
}

void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

size_t count_codepoints(std::string_view s) {
  size_t n = 0;
  uint32_t cp;
  for (size_t i = 0; i < s.size(); i += decode_utf8(s, i, &cp)) n++;
  return n;
}

int32_t java_string_hash(std::string_view s) {
  uint32_t h = 0;
  uint32_t cp;
  for (size_t i = 0, charged = 0; i < s.size(); i += decode_utf8(s, i, &cp)) {
    if (i >= charged) {
      charged = i + 4096;
      charge(512);
    }
    decode_utf8(s, i, &cp);
    if (cp >= 0x10000) {
      uint32_t v = cp - 0x10000;
      h = h * 31 + (0xD800 + (v >> 10));
      h = h * 31 + (0xDC00 + (v & 0x3FF));
    } else {
      h = h * 31 + cp;
    }
  }
  return static_cast<int32_t>(h);
}

static int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

Value parse_int(Heap& h, std::string_view text, int base, bool explicit_base) {
  auto invalid = [&]() -> Value { fail(err::invalid_int_literal(base, repr(h.str(text)))); };
  std::string_view s = text;
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.size() >= 2 && s[0] == '0') {
    char p = static_cast<char>(s[1] | 0x20);
    int pb = p == 'x' ? 16 : p == 'o' ? 8 : p == 'b' ? 2 : 0;
    if (pb && (base == 0 || base == pb)) {
      base = pb;
      s.remove_prefix(2);
    } else if (base == 0) {
      // A leading zero without prefix is only valid as zero itself.
      for (char c : s)
        if (c != '0') return invalid();
      return Value::integer(0);
    }
  }
  if (base == 0) base = 10;
  if (s.empty()) return invalid();
  if (s.size() * std::log2(base) > kMaxIntBits + 64)
    fail("int: " + err::int_too_large(kMaxIntBits));
  int64_t small = 0;
  bool is_small = true;
  for (char c : s) {
    int d = digit_value(c);
    if (d >= base) return invalid();
    if (is_small &&
        (__builtin_mul_overflow(small, base, &small) || __builtin_add_overflow(small, d, &small))) {
      is_small = false;
    }
  }
  (void)explicit_base;
  if (is_small) return Value::integer(neg ? -small : small);
  BigInt r = parse_digits(s, base);
  return h.big(neg ? BigInt(-r) : r);
}

static bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
  return true;
}

double parse_float(std::string_view text) {
  std::string_view s = text;
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (iequals(s, "inf") || iequals(s, "infinity")) return neg ? -INFINITY : INFINITY;
  if (iequals(s, "nan")) return NAN;
  bool ok = !s.empty();
  bool digits = false;
  for (char c : s) {
    if (c >= '0' && c <= '9')
      digits = true;
    else if (c != '.' && c != 'e' && c != 'E' && c != '+' && c != '-')
      ok = false;
  }
  if (!ok || !digits) fail(err::invalid_float_literal(text));
  std::string buf(s);
  char* end = nullptr;
  errno = 0;
  double d = std::strtod(buf.c_str(), &end);
  if (end != buf.c_str() + buf.size()) fail(err::invalid_float_literal(text));
  if (std::isinf(d)) fail(err::float_literal_too_large(text));
  return neg ? -d : d;
}

}  // namespace starlark

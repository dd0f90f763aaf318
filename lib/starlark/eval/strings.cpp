// UTF-8 helpers, code-point positions, and the parsing of numbers from
// strings for int() and float().
#include "starlark/eval/strings.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "starlark/eval/bulk.h"
#include "starlark/eval/ops.h"

namespace starlark {

// Reads the code point starting at byte i. Any malformed input yields U+FFFD and consumes one
// byte, so the next call resumes at the following byte: a bad lead byte, a truncated or broken
// sequence, an overlong form, a value past U+10FFFF or a surrogate. Example: C3 A9 has n=2, so v =
// (0xC3 & 0x1F) << 6 | (0xA9 & 0x3F) = 0xE9.
size_t decode_utf8(std::string_view s, size_t i, uint32_t* cp) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  // Lead patterns 0xxxxxxx, 110xxxxx, 1110xxxx and 11110xxx give lengths 1 to 4. Continuation
  // bytes and F8..FF give 0, which is invalid.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 1) {
    *cp = c;
    return 1;
  }
  if (n == 0 || i + n > s.size()) {
    *cp = 0xFFFD;
    return 1;
  }
  // 0x7F >> n keeps the lead byte's payload bits: 5 of them for n=2, 4 for n=3, 3 for n=4.
  uint32_t v = c & (0x7F >> n);
  for (size_t k = 1; k < n; k++) {
    if ((b(i + k) & 0xC0) != 0x80) {
      *cp = 0xFFFD;
      return 1;
    }
    v = (v << 6) | (b(i + k) & 0x3F);
  }
  // The smallest value each length may encode. Anything below is an overlong form; for example C0
  // 80 decodes to 0, which is under 0x80, and is rejected.
  static const uint32_t min_for_len[] = {0, 0, 0x80, 0x800, 0x10000};
  if (v < min_for_len[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
    *cp = 0xFFFD;
    return 1;
  }
  *cp = v;
  return n;
}

// The encoded length follows cp's range. Example: U+00E9 gives C3 A9, and U+1F600 gives four bytes
// starting F0.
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

size_t cp_count(std::string_view run) {
  // The count starts at the byte count, and each continuation byte is subtracted. A continuation
  // byte at run[0] still starts a code point, so the +1 cancels its subtraction. Example: "\x80a"
  // gives 2+1-1 = 2.
  size_t n = run.size() + (!run.empty() && is_continuation(run[0]));
  while (!run.empty()) {
    std::string_view part = run.substr(0, kChunkBytes);
    // Work is billed per chunk, so a long run is charged as it is scanned.
    charge_bytes(part.size());
    // Eight bytes at a time: a continuation byte has its top bit set and the next one clear.
    size_t i = 0;
    for (; i + 8 <= part.size(); i += 8) {
      uint64_t w;
      std::memcpy(&w, part.data() + i, 8);
      // Shifting w left moves each byte's bit 6 into its own bit 7. A byte therefore keeps bit 7
      // only when it has the form 10xxxxxx; bits carried into the next byte land on bit 0 and are
      // masked off.
      uint64_t marks = (w & ~(w << 1) & 0x8080808080808080ull) >> 7;
      // Multiplying by 0x0101…01 sums the eight 0/1 bytes into the top byte. The sum is at most 8,
      // so nothing carries out.
      n -= static_cast<size_t>((marks * 0x0101010101010101ull) >> 56);
    }
    for (; i < part.size(); i++) n -= is_continuation(part[i]);
    run.remove_prefix(part.size());
  }
  return n;
}

namespace {

constexpr size_t kStride = StringObj::kMarkStride;

// The table of a string that its heap owns is that heap's memory; one of a
// string from elsewhere (a shared input) belongs to its owner, and only has
// to fit beside what h holds.
void build_marks(Heap& h, const StringObj* so) {
  size_t n = cp_count(so);
  size_t bytes = StringObj::marks_bytes(static_cast<int64_t>(n));
  if (so->gc_ & Object::kForeign)
    h.reserve(bytes);
  else
    h.account(bytes);
  // Entry j holds the byte offset of code point j*kStride, which gives n/kStride+1 entries.
  std::unique_ptr<size_t[]> marks(new size_t[n / kStride + 1]);
  std::string_view s = so->s;
  size_t cp = 0;
  for (size_t i = 0; i < s.size(); i++) {
    if (i % 4096 == 0) h.work(256);
    // Byte 0 counts as a start even when it is a continuation byte, matching cp_count.
    if (i == 0 || !is_continuation(s[i])) {
      if (cp % kStride == 0) marks[cp / kStride] = i;
      cp++;
    }
  }
  // When n is a multiple of kStride, the last entry names no code point. It holds the string's end
  // instead, so offset n is still found through the table.
  if (n % kStride == 0) marks[n / kStride] = s.size();
  so->marks_ = std::move(marks);
}

// Code points before byte b, which is at a code point.
size_t cp_index(const StringObj* so, size_t b) {
  if (!so->marks_) return cp_count(so->s.substr(0, b));
  const size_t* m = so->marks_.get();
  // upper_bound, minus one, finds the last mark at or before b. Only the code points from that
  // mark to b are counted. Example: b at code point kStride+3 gives i=1 and a result of kStride+3.
  size_t i = std::upper_bound(m, m + cp_count(so) / kStride + 1, b) - m - 1;
  return i * kStride + cp_count(so->s.substr(m[i], b - m[i]));
}

}  // namespace

size_t cp_offset(Heap& h, const StringObj* so, size_t k) {
  if (k == 0) return 0;
  std::string_view s = so->s;
  size_t n = cp_count(so);
  // When every code point is one byte, positions are bytes.
  if (n == s.size()) return k;
  // A short walk costs less than a table; in a long string, a stride from an end.
  if (s.size() <= kShortBytes || k < kStride || n - k < kStride) {
    size_t at = 0;
    // The walk starts from the nearer end. Past the middle it steps back n-k code points from the
    // string's end.
    if (k <= n / 2) {
      for (; k > 0; k--) at = cp_next(s, at);
    } else {
      for (at = s.size(); k < n; k++) at = cp_prev(s, at);
    }
    return at;
  }
  if (!so->marks_) build_marks(h, so);
  // Here n-k ≥ kStride, so k < n and the entry exists. At most kStride-1 steps follow.
  size_t at = so->marks_[k / kStride];
  for (size_t r = k % kStride; r > 0; r--) at = cp_next(s, at);
  return at;
}

size_t cp_between(const StringObj* so, size_t a, size_t b) {
  // Without a table, or over a span of at most 4*kStride bytes, the bytes are counted directly.
  // Otherwise the two table lookups are subtracted.
  if (one_byte_cps(so)) return b - a;
  if (!so->marks_ || b - a <= 4 * kStride) return cp_count(so->s.substr(a, b - a));
  return cp_index(so, b) - cp_index(so, a);
}

size_t cp_before(const StringObj* so, size_t b) {
  if (so->cps_ < 0) {
    size_t before = cp_count(so->s.substr(0, b));
    // Past the middle the rest costs less than what was just counted: the
    // string keeps its count, and the next search counts from the end.
    if (b > so->s.size() / 2) so->cps_ = static_cast<int64_t>(before + cp_count(so->s.substr(b)));
    return before;
  }
  size_t n = static_cast<size_t>(so->cps_);
  if (n == so->s.size()) return b;
  if (so->marks_) return cp_index(so, b);
  // The count starts from the nearer end. Past the middle it subtracts the code points from b to
  // the end from the total.
  return b <= so->s.size() / 2 ? cp_count(so->s.substr(0, b)) : n - cp_count(so->s.substr(b));
}

int32_t java_string_hash(std::string_view s) {
  uint32_t h = 0;
  uint32_t cp;
  // Each code point is hashed as its UTF-16 units, with h = h*31 + unit mod 2^32. Invalid bytes
  // hash as U+FFFD.
  for (size_t i = 0, charged = 0; i < s.size(); i += decode_utf8(s, i, &cp)) {
    if (i >= charged) {
      charged = i + 4096;
      charge(512);
    }
    decode_utf8(s, i, &cp);
    if (cp >= 0x10000) {
      uint32_t v = cp - 0x10000;
      // Code points above U+FFFF become a surrogate pair. Example: U+1F600 gives D83D then DE00.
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
  // 99 exceeds any base that letters reach (up to 36), so the d >= base test rejects the
  // character.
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
    // OR-ing with 0x20 lowercases an ASCII letter, so 0X, 0O and 0B are accepted too.
    char p = static_cast<char>(s[1] | 0x20);
    int pb = p == 'x' ? 16 : p == 'o' ? 8 : p == 'b' ? 2 : 0;
    // A prefix is taken only under base 0 or its own base. With base 0, "00" gives 0 and "012" is
    // invalid. With base 10, "012" reaches the digit loop and gives 12.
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
  // Oversized input is rejected before any digits are parsed. Each digit carries log2(base) bits;
  // base 16, for example, gives 4 bits per digit.
  if (s.size() * std::log2(base) > kMaxIntBits + 64)
    fail("int: " + err::int_too_large(kMaxIntBits));
  int64_t small = 0;
  bool is_small = true;
  for (char c : s) {
    int d = digit_value(c);
    if (d >= base) return invalid();
    // Once int64 overflows, the loop still validates every remaining digit, and BigInt then parses
    // them all.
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
  // inf, infinity and nan are matched case-insensitively. The sign applies to infinity only.
  if (iequals(s, "inf") || iequals(s, "infinity")) return neg ? -INFINITY : INFINITY;
  if (iequals(s, "nan")) return NAN;
  bool ok = !s.empty();
  bool digits = false;
  // Only digits, '.', e, E and signs may pass to strtod. Whitespace and hex forms are therefore
  // refused, and at least one digit is required.
  for (char c : s) {
    if (c >= '0' && c <= '9')
      digits = true;
    else if (c != '.' && c != 'e' && c != 'E' && c != '+' && c != '-')
      ok = false;
  }
  if (!ok || !digits) fail(err::invalid_float_literal(text));
  // strtod needs a NUL-terminated copy, and the number must consume all of it.
  std::string buf(s);
  char* end = nullptr;
  errno = 0;
  double d = std::strtod(buf.c_str(), &end);
  if (end != buf.c_str() + buf.size()) fail(err::invalid_float_literal(text));
  // Overflow makes strtod return infinity, which is reported as too large. The sign is applied
  // after parsing.
  if (std::isinf(d)) fail(err::float_literal_too_large(text));
  return neg ? -d : d;
}

}  // namespace starlark

#include "serde/json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "serde/value.h"

namespace kestrune::serde {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// A float's spelling is short: it is built on the stack before it is appended.
struct FloatText {
  char data[48];
  size_t size = 0;
  void operator+=(char c) { data[size++] = c; }
  void operator+=(std::string_view s) {
    std::memcpy(data + size, s.data(), s.size());
    size += s.size();
  }
  void append(size_t count, char c) {
    std::memset(data + size, c, count);
    size += count;
  }
};

// A positive finite double's shortest round-trip digits, without trailing zeros,
// and the decimal exponent of the first: 0.25 is "25" and -1.
struct ShortestDigits {
  char digits[24];
  int n = 0;
  int exponent = 0;
};

// The general road: the standard library's shortest scientific form, taken apart.
void shortest_by_to_chars(double a, ShortestDigits& s) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(end - buf));
  size_t e = sci.find('e');
  for (char c : sci.substr(0, e)) {
    if (c != '.') s.digits[s.n++] = c;
  }
  while (s.n > 1 && s.digits[s.n - 1] == '0') --s.n;
  std::from_chars(sci.data() + e + 2, sci.data() + sci.size(), s.exponent);  // after the sign
  if (sci[e + 1] == '-') s.exponent = -s.exponent;
}

// The digits of m > 0 without its trailing zeros; `places` of them are decimals.
void digits_of(uint64_t m, int places, ShortestDigits& s) {
  char buf[24];
  char* end = std::to_chars(buf, buf + sizeof buf, m).ptr;
  int len = static_cast<int>(end - buf);
  s.exponent = len - 1 - places;
  while (len > 1 && buf[len - 1] == '0') --len;
  std::memcpy(s.digits, buf, static_cast<size_t>(len));
  s.n = len;
}

constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Most floats people write have few digits (0.7, 1234.5, 42.0). Any decimal of
// at most 15 significant digits is the only one of that length that reads as
// its double, so when m / 10^k reads as `a` exactly, with m below 10^15 and k
// the fewest places that do, m's digits are the shortest round-trip digits the
// general road finds. m is a * 10^k rounded: that product is within 0.25 of the
// decimal when one exists, so no candidate is missed. False: take the general road.
bool shortest_by_places(double a, ShortestDigits& s) {
  constexpr double kMaxDigits = 1e15;
  if (a < 1e-7 || a >= 9007199254740992.0) return false;  // 2^53: integers above are spaced apart
  auto whole = static_cast<uint64_t>(a);
  if (static_cast<double>(whole) == a) {
    digits_of(whole, 0, s);
    return true;
  }
  for (int k = 1; k <= 22; ++k) {
    double scaled = a * kPow10[k];
    if (scaled >= kMaxDigits) return false;
    // Rounded to an integer by the addition itself (the product is below 2^52).
    double m = (scaled + 0x1p52) - 0x1p52;
    if (m / kPow10[k] == a) {
      digits_of(static_cast<uint64_t>(m), k, s);
      return true;
    }
  }
  return false;
}

template <class Out>
void append_float(Out& out, double f, bool fast = true) {
  if (!std::isfinite(f)) {
    out += "null";
    return;
  }
  if (std::signbit(f)) out += '-';
  if (f == 0) {
    out += "0.0";
    return;
  }
  ShortestDigits s;
  double a = std::fabs(f);
  if (!fast || !shortest_by_places(a, s)) {
    s = ShortestDigits();
    shortest_by_to_chars(a, s);
  }
  int n = s.n;
  int exponent = s.exponent;
  const char* digits = s.digits;
  std::string_view d(digits, static_cast<size_t>(n));
  if (exponent >= -5 && exponent <= -1) {
    out += "0.";
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out += d;
  } else if (exponent >= 0 && exponent < n - 1) {
    out += d.substr(0, static_cast<size_t>(exponent + 1));
    out += '.';
    out += d.substr(static_cast<size_t>(exponent + 1));
  } else if (exponent >= n - 1 && exponent <= 15) {
    out += d;
    out.append(static_cast<size_t>(exponent - n + 1), '0');
    out += ".0";
  } else {
    out += d[0];
    if (n > 1) {
      out += '.';
      out += d.substr(1);
    }
    out += exponent < 0 ? "e-" : "e+";
    char exp[8];
    auto [exp_end, exp_ec] = std::to_chars(exp, exp + sizeof exp, exponent < 0 ? -exponent : exponent);
    out += std::string_view(exp, static_cast<size_t>(exp_end - exp));
  }
}

// The second character of each byte's escape: 0 for a byte written as it is,
// 'u' for a control written as \u00XX.
constexpr std::array<char, 256> kEscape = [] {
  std::array<char, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = 'u';
  t['"'] = '"';
  t['\\'] = '\\';
  t['\b'] = 'b';
  t['\t'] = 't';
  t['\n'] = 'n';
  t['\f'] = 'f';
  t['\r'] = 'r';
  return t;
}();

char* write_escape(char* o, unsigned char c) {
  char e = kEscape[c];
  *o++ = '\\';
  if (e != 'u') {
    *o++ = e;
    return o;
  }
  std::memcpy(o, "u00", 3);
  o[3] = kHex[c >> 4];
  o[4] = kHex[c & 15];
  return o + 5;
}

#if !defined(__SSE2__)
// Bytes one at a time.
char* write_bytes(char* o, const char* p, const char* end) {
  for (; p < end; ++p) {
    auto c = static_cast<unsigned char>(*p);
    if (kEscape[c] == 0) {
      *o++ = static_cast<char>(c);
    } else {
      o = write_escape(o, c);
    }
  }
  return o;
}
#endif

// Bytes of a text escaped per reservation of output space (six output bytes at
// most for each), so that a huge text never asks for six times its size at once.
constexpr size_t kEscapeChunk = 4096;

#if defined(__SSE2__)
// Bytes of 16 that need an escape, as a bit mask.
unsigned escape_mask(__m128i v) {
  const __m128i limit = _mm_set1_epi8(0x1F);
  __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(v, limit), limit);
  __m128i special = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(control, special)));
}

// Writes bytes `from`..15 of a 16-byte block whose escapes are `mask`; the block
// sits in the first half of `block`, so that each copy between two escapes is
// one 16-byte move. Needs room for 16 bytes past the output's end.
char* write_block(char* o, const char* block, unsigned from, unsigned mask) {
  for (; mask != 0; mask &= mask - 1) {
    auto k = static_cast<unsigned>(__builtin_ctz(mask));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + from)));
    o = write_escape(o + (k - from), static_cast<unsigned char>(block[k]));
    from = k + 1;
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + from)));
  return o + (16 - from);
}
#endif

}  // namespace

void JsonWriter::grow(size_t n) { out_.resize(std::max(out_.size() * 2, len_ + n + 256)); }

void JsonWriter::u64(uint64_t u) {
  char* o = room(20);
  len_ += static_cast<size_t>(std::to_chars(o, o + 20, u).ptr - o);
}

void JsonWriter::i64(int64_t i) {
  char* o = room(20);
  len_ += static_cast<size_t>(std::to_chars(o, o + 20, i).ptr - o);
}

void JsonWriter::f64(double f) {
  FloatText text;
  append_float(text, f);
  raw(std::string_view(text.data, text.size));
}

void JsonWriter::string(std::string_view s) {
  const char* p = s.data();
  const char* end = p + s.size();
#if defined(__SSE2__)
  if (s.size() < 16) {
    // A short text (a name, an id) placed at the end of a block, so that it is
    // written as a longer text's last bytes are.
    auto n = static_cast<unsigned>(s.size());
    unsigned from = 16 - n;
    char* o = room(s.size() * 6 + 2 + 16);
    char* start = o;
    *o++ = '"';
    alignas(16) char block[32] = {};
    copy_short(block + from, p, n);
    __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
    o = write_block(o, block, from, escape_mask(v) >> from << from);
    *o++ = '"';
    len_ += static_cast<size_t>(o - start);
    return;
  }
#endif
  raw('"');
  while (p < end) {
    const char* stop = p + std::min<size_t>(static_cast<size_t>(end - p), kEscapeChunk);
    // Room for the worst case, and for one whole 16-byte store past it.
    char* o = room(static_cast<size_t>(stop - p) * 6 + 16);
    char* start = o;
#if defined(__SSE2__)
    // Sixteen bytes are copied as they are unless some need an escape.
    alignas(16) char block[32] = {};
    auto write16 = [&](__m128i v, unsigned mask) {
      if (mask == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
        o += 16;
      } else {
        _mm_store_si128(reinterpret_cast<__m128i*>(block), v);
        o = write_block(o, block, 0, mask);
      }
    };
    // Two blocks a turn: most texts have no escape in 32 bytes running.
    while (stop - p >= 32) {
      __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
      unsigned m0 = escape_mask(v0);
      unsigned m1 = escape_mask(v1);
      if ((m0 | m1) == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16), v1);
        o += 32;
      } else {
        write16(v0, m0);
        write16(v1, m1);
      }
      p += 32;
    }
    if (stop - p >= 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      write16(v, escape_mask(v));
      p += 16;
    }
    if (p < stop) {
      // The last bytes, as the end of the text's last 16 (the text is longer
      // than that): bytes already written are masked off.
      auto n = static_cast<unsigned>(stop - p);
      unsigned from = 16 - n;
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(stop - 16));
      _mm_store_si128(reinterpret_cast<__m128i*>(block), v);
      o = write_block(o, block, from, escape_mask(v) >> from << from);
      p = stop;
    }
#else
    o = write_bytes(o, p, stop);
    p = stop;
#endif
    len_ += static_cast<size_t>(o - start);
  }
  raw('"');
}

namespace {

struct Kept {
  JsonWriter writer;
  bool lent = false;
};

Kept& kept() {
  thread_local Kept k;
  return k;
}

}  // namespace

KeptJsonWriter::KeptJsonWriter() : w_(&own_) {
  Kept& k = kept();
  if (k.lent) return;
  k.lent = true;
  k.writer.clear();
  w_ = &k.writer;
}

KeptJsonWriter::~KeptJsonWriter() {
  if (w_ == &own_) return;
  Kept& k = kept();
  k.lent = false;
  if (k.writer.capacity() > (size_t{1} << 20)) k.writer = JsonWriter();  // a rare huge text is not kept
}

std::string json_float(double f) {
  std::string out;
  append_float(out, f);
  return out;
}

namespace detail {
std::string json_float_by_to_chars(double f) {
  std::string out;
  append_float(out, f, false);
  return out;
}
}  // namespace detail

void write_json(const Value& v, JsonWriter& w) {
  switch (v.kind()) {
    case Value::Kind::kNull: w.null(); return;
    case Value::Kind::kBool: w.boolean(v.as_bool()); return;
    case Value::Kind::kU64: w.u64(v.as_u64()); return;
    case Value::Kind::kI64: w.i64(v.as_i64()); return;
    case Value::Kind::kF64: w.f64(v.as_f64()); return;
    case Value::Kind::kStr:
    case Value::Kind::kBytes: w.string(v.as_str()); return;
    case Value::Kind::kList: {
      w.raw('[');
      bool first = true;
      for (const Value& item : v.as_list()) {
        if (!first) w.raw(',');
        first = false;
        write_json(item, w);
      }
      w.raw(']');
      return;
    }
    case Value::Kind::kMap: {
      w.raw('{');
      bool first = true;
      for (const auto& [key, item] : v.as_map()) {
        if (!first) w.raw(',');
        first = false;
        if (key.kind() == Value::Kind::kStr || key.kind() == Value::Kind::kBytes) {
          w.string(key.as_str());
        } else {  // JSON objects built by the kit only have text keys
          JsonWriter k;
          write_json(key, k);
          w.string(k.text());
        }
        w.raw(':');
        write_json(item, w);
      }
      w.raw('}');
      return;
    }
  }
}

std::string to_json(const Value& v) {
  KeptJsonWriter w;
  write_json(v, *w);
  return std::string((*w).text());
}

}  // namespace kestrune::serde

#include "serde/json.h"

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

void append_float(std::string& out, double f) {
  if (!std::isfinite(f)) {
    out += "null";
    return;
  }
  if (std::signbit(f)) out += '-';
  if (f == 0) {
    out += "0.0";
    return;
  }
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(f), std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(end - buf));
  size_t e = sci.find('e');
  char digits[24];
  int n = 0;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits[n++] = c;
  }
  while (n > 1 && digits[n - 1] == '0') --n;
  int exponent = 0;
  std::from_chars(sci.data() + e + 2, sci.data() + sci.size(), exponent);  // after the sign
  if (sci[e + 1] == '-') exponent = -exponent;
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
    out += std::to_string(exponent < 0 ? -exponent : exponent);
  }
}

}  // namespace

void JsonWriter::u64(uint64_t u) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, u);
  out_.append(buf, end);
}

void JsonWriter::i64(int64_t i) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, i);
  out_.append(buf, end);
}

void JsonWriter::f64(double f) { append_float(out_, f); }

namespace {

// Index of the first byte at or after `i` that may need escaping, found eight
// bytes at a time (long texts dominate the cost of content IDs). A word is
// passed over only when none of its bytes is below 0x20, a quote or a backslash;
// false alarms are settled by the byte loop.
// Index of the first byte at or after i that needs escaping, scanning 16 bytes
// (SSE2) or 8 bytes at a time; may stop early, never late.
size_t plain_prefix(std::string_view s, size_t i) {
#if defined(__SSE2__)
  const __m128i limit = _mm_set1_epi8(0x1F);
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i slash = _mm_set1_epi8('\\');
  for (; i + 16 <= s.size(); i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
    __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(v, limit), limit);
    __m128i special = _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, slash));
    int mask = _mm_movemask_epi8(_mm_or_si128(control, special));
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    uint64_t below = w - kOnes * 0x20;
    uint64_t quote_bits = (w ^ (kOnes * '"')) - kOnes;
    uint64_t slash_bits = (w ^ (kOnes * '\\')) - kOnes;
    if ((below | quote_bits | slash_bits) & ~w & kHigh) break;
  }
  return i;
}

}  // namespace

void JsonWriter::string(std::string_view s) {
  out_ += '"';
  size_t run = 0;  // start of the pending unescaped run
  for (size_t i = 0; i < s.size(); ++i) {
    i = plain_prefix(s, i);
    if (i == s.size()) break;
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out_.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out_ += "\\\""; break;
      case '\\': out_ += "\\\\"; break;
      case '\b': out_ += "\\b"; break;
      case '\t': out_ += "\\t"; break;
      case '\n': out_ += "\\n"; break;
      case '\f': out_ += "\\f"; break;
      case '\r': out_ += "\\r"; break;
      default:
        out_ += "\\u00";
        out_ += kHex[c >> 4];
        out_ += kHex[c & 15];
    }
  }
  out_.append(s.data() + run, s.size() - run);
  out_ += '"';
}

std::string json_float(double f) {
  std::string out;
  append_float(out, f);
  return out;
}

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
  JsonWriter w;
  write_json(v, w);
  return w.take();
}

}  // namespace kestrune::serde

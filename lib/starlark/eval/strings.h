// Text helpers: UTF-8 decoding and encoding, code-point positions, number
// parsing from strings, and the string hash that hash() returns.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "starlark/eval/value.h"

namespace starlark {

// Decodes the code point at byte `i`; returns its length in bytes (1 for an
// invalid byte, whose value is returned as U+FFFD).
size_t decode_utf8(std::string_view s, size_t i, uint32_t* cp);
void append_utf8(std::string& out, uint32_t cp);

// Code-point positions. A code point starts at every byte that is not a
// continuation byte (10xxxxxx), and at byte 0: for valid UTF-8 these are the
// code points, and for any bytes every position stays inside the text.
inline bool is_continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}
// The byte after the code point that starts at byte i (the end stays there).
inline size_t cp_next(std::string_view s, size_t i) {
  if (i >= s.size()) return s.size();
  for (i++; i < s.size() && is_continuation(s[i]);) i++;
  return i;
}
// The start of the code point that ends at byte i (the start stays there).
inline size_t cp_prev(std::string_view s, size_t i) {
  if (i == 0) return 0;
  for (i--; i > 0 && is_continuation(s[i]);) i--;
  return i;
}
// Up to this many bytes a string is short: walked rather than given an
// offset table (a table would cost more than it saves), and counted in passing.
constexpr size_t kShortBytes = 256;
// Code points of a run of text that starts at a code point.
size_t cp_count(std::string_view run);
// Code points of a string, counted once.
inline size_t cp_count(const StringObj* s) {
  if (s->cps_ < 0) [[unlikely]]
    s->cps_ = static_cast<int64_t>(cp_count(s->s));
  return static_cast<size_t>(s->cps_);
}
// The count of s when it is known or s is short (then counted now); -1 for a
// long string not yet counted. A string made from others takes the sum of
// their counts this way, rather than scan a long one for a count that may
// never be needed.
inline int64_t known_cp_count(const StringObj* s) {
  if (s->cps_ < 0 && s->s.size() <= kShortBytes) cp_count(s);
  return s->cps_;
}
// Whether every code point of s is one byte, so that positions are bytes.
inline bool one_byte_cps(const StringObj* s) {
  return cp_count(s) == s->s.size();
}
// Byte offset of code point k of s (k <= cp_count(s)). Near either end it is
// walked to; elsewhere in a long string the first call builds its offset
// table, held by s and counted as memory of h when h owns s.
size_t cp_offset(Heap& h, const StringObj* s, size_t k);
// Code points of s from byte a to byte b, both at code points.
size_t cp_between(const StringObj* s, size_t a, size_t b);
// Code points of s before byte b, which is at a code point. While s is not
// yet counted, only those before b are when b is in the first half; past it
// the whole of s is, and kept.
size_t cp_before(const StringObj* s, size_t b);

// int(s, base) and float(s) for strings; fail with the builtin's message.
Value parse_int(Heap& h, std::string_view s, int base, bool explicit_base);
double parse_float(std::string_view s);

// java.lang.String.hashCode over the UTF-16 form of s.
int32_t java_string_hash(std::string_view s);

}  // namespace starlark

// Text helpers: UTF-8 decoding and encoding, number parsing from strings,
// and the string hash that hash() returns.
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
size_t count_codepoints(std::string_view s);

// int(s, base) and float(s) for strings; fail with the builtin's message.
Value parse_int(Heap& h, std::string_view s, int base, bool explicit_base);
double parse_float(std::string_view s);

// java.lang.String.hashCode over the UTF-16 form of s.
int32_t java_string_hash(std::string_view s);

}  // namespace starlark

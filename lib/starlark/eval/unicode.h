// Unicode classes of code points and the case mappings of strings, from ICU,
// under the rules of Python's str except where the language has its own:
// white space is Unicode's White_Space property. ASCII is answered without
// a lookup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace starlark {

inline bool ascii_letter(uint32_t c) {
  return (c | 0x20) - 'a' < 26;
}

// \t to \r and the space: White_Space within ASCII.
constexpr uint64_t kAsciiSpace = (uint64_t(0x1f) << 9) | (uint64_t(1) << 32);
inline bool ascii_space(unsigned char c) {
  return c <= ' ' && (kAsciiSpace >> c) & 1;
}

bool cp_space_beyond_ascii(uint32_t c);
inline bool cp_space(uint32_t c) {
  return c < 0x80 ? ascii_space(static_cast<unsigned char>(c)) : cp_space_beyond_ascii(c);
}
// Whether a UTF-8 lead byte (>= 0x80) can start a white space code point;
// most cannot, and then no lookup is needed.
bool space_lead(unsigned char b);

// The classes of str.isalpha (categories Lu Ll Lt Lm Lo), isdigit (Numeric_Type
// Digit or Decimal) and isalnum (a letter or any Numeric_Type).
bool cp_alpha(uint32_t c);
bool cp_digit(uint32_t c);
bool cp_alnum(uint32_t c);
// The properties Uppercase and Lowercase, and category Lt.
bool cp_uppercase(uint32_t c);
bool cp_lowercase(uint32_t c);
bool cp_titlecase(uint32_t c);
// Whether repr() shows a code point beyond ASCII as it is, as Python's
// str.isprintable: all but the categories Cc Cf Cs Co Cn Zl Zp Zs.
bool cp_printable_beyond_ascii(uint32_t c);

// Unicode's full case mappings in Python's rules: capital sigma becomes final
// sigma in the Final_Sigma context; title() titlecases each code point that
// follows one not Cased and lowercases the others; capitalize() titlecases
// the first. `ascii` says that every byte of s is below 0x80. ICU maps s in
// pieces of about `piece_bytes` (tests make them small), with the same result
// whatever their size; a cancellation is seen between pieces.
enum class CaseMapping {
  lower,       // str.lower
  upper,       // str.upper
  title,       // str.title
  capitalize,  // str.capitalize
};
constexpr size_t kCasePieceBytes = size_t(1) << 18;
std::string map_case(std::string_view s, bool ascii, CaseMapping how,
                     size_t piece_bytes = kCasePieceBytes);

}  // namespace starlark

// Base64 with the standard alphabet and "=" padding. Decoding is strict: only
// the exact text the encoder would write for some bytes is accepted, so every
// byte string has one encoding and tokens compare by text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrune::base64 {

std::string encode(std::string_view bytes);
// Nothing for a length that is not a multiple of four, a character outside the
// alphabet, padding other than at the end, or leftover bits that are not zero.
std::optional<std::string> decode(std::string_view text);

}  // namespace kestrune::base64

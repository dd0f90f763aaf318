// Content IDs: XXH3-128 (seed 0) of a compact JSON text, as a 22-digit base-62
// numeral (0-9, A-Z, a-z), most significant digit first, left-padded with '0'.
#pragma once

#include <string>
#include <string_view>

namespace kestrune {

std::string content_id(std::string_view bytes);

}  // namespace kestrune

// Reading JSON text into the value tree: strict RFC 8259, integers kept as
// integers (64-bit, otherwise floats), objects as maps whose repeated keys keep
// their first place and take the last value. Nesting is bounded by kMaxDepth.
#pragma once

#include <optional>
#include <string_view>

#include "serde/value.h"

namespace kestrune::serde {

// The value, or nothing when the text is not one JSON value. With
// `keep_repeated_keys` every entry stays in order, for readers that refuse a
// field given twice.
std::optional<Value> parse_json(std::string_view text, bool keep_repeated_keys = false);

}  // namespace kestrune::serde

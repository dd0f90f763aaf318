// JSON text to and from engine values: the reader behind backtick literals
// and quoted identifiers, and the compact writer behind to_string.
//
// The reader keeps integer kinds (unsigned, then signed, else float), builds
// objects with sorted keys (a repeated key keeps its last value) and bounds
// nesting; every failure is a parse error at an offset of the caller's text.
#pragma once

#include <string>
#include <string_view>

#include "jmespath/value.h"

namespace jmespath {

// Parses one JSON document; `base` is added to every reported position.
Value parse_json(std::string_view text, size_t base = 0);

// Decodes the JSON string starting at text[i] == '"'; leaves i after the closing quote.
std::string read_json_string(std::string_view text, size_t& i, size_t base);

// Compact JSON; floats in shortest round-trip form with a ".0" when integral.
std::string to_json(const Value& value);

// Appends a number in the writer's form.
void append_number(std::string& out, const Value& number);

}  // namespace jmespath

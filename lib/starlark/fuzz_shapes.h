// Inputs for the fuzz targets that the mutator would not reach by itself:
// a construct repeated up to 10^5 times around the rest of the input (deep
// brackets, operators, lambdas, comprehension clauses, values nested by a
// loop, long texts). An input whose first byte is 0xFF takes this form: the
// next byte picks the construct, the two after it the count, and the rest
// goes in the middle. Any other input is used as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace starlark::fuzz {

struct Shape {
  const char* head;
  const char* open;   // repeated before the middle
  const char* close;  // repeated after it
  const char* tail;
};

// `#` in a head stands for the count.
inline constexpr Shape kShapes[] = {
    {"", "(", ")", ""},
    {"", "[", "]", ""},
    {"", "{", "}", ""},
    {"", "-", "", ""},
    {"", "not ", "", ""},
    {"", "lambda: ", "", ""},
    {"", "", " + 1", ""},
    {"", "", " if 1 else 0", ""},
    {"", "", "()", ""},
    {"", "", ".a", ""},
    {"", "", "[0]", ""},
    {"[x", " for x in [1]", "", "]"},
    {"{x: 1", " for x in [1] if x", "", "}"},
    {"x = []\nfor i in range(#):\n  x = [x]\n", "", "", ""},
    {"x = {}\nfor i in range(#):\n  x = {'a': x}\n", "", "", ""},
    {"x = ()\nfor i in range(#):\n  x = (x,)\n", "", "", ""},
    {"x = (1 << #) - 1\n", "", "", ""},
    {"'", "\\xc3", "", "'"},
    {"s = '", "a", "", "'\n"},
};

inline std::string expand(std::string_view in) {
  if (in.size() < 4 || static_cast<uint8_t>(in[0]) != 0xFF) return std::string(in);
  const Shape& shape = kShapes[static_cast<uint8_t>(in[1]) % std::size(kShapes)];
  const size_t bits = size_t{static_cast<uint8_t>(in[2])} << 8 | static_cast<uint8_t>(in[3]);
  const size_t count = bits * 100000 / 65535;
  std::string_view rest = in.substr(4);
  std::string out;
  for (std::string_view head = shape.head; !head.empty(); head.remove_prefix(1)) {
    if (head[0] == '#')
      out += std::to_string(count);
    else
      out += head[0];
  }
  for (size_t i = 0; i < count; ++i) out += shape.open;
  out += rest;
  for (size_t i = 0; i < count; ++i) out += shape.close;
  out += shape.tail;
  return out;
}

}  // namespace starlark::fuzz

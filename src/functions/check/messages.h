// Check messages are written as their exact texts with "{}" placeholders and
// filled in order, so each text reads as it is quoted.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kestrune::functions::check {

// Replaces each "{}" of `pattern` by the next argument; surplus placeholders stay.
inline std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(pattern.size() + 64);
  auto arg = args.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (arg != args.end() && pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}') {
      out += *arg++;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

inline std::string num(uint64_t n) {
  return std::to_string(n);
}

}  // namespace kestrune::functions::check

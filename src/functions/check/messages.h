// The catalogue of the quality checks' messages: every text a check can return,
// under its code. A message is the code, ": ", then the text with each "{}"
// filled in order; texts that several codes share are written once. Nothing
// else in the checks words a message, so the texts cannot drift.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace kestrune::functions::check {

// Codes in catalogue order (keep in sync with kCatalogue in messages.cpp).
enum class Code : uint8_t {
  // Description and example-input count, before anything is drawn.
  kQD01, kQD02, kQI01,
  // Field sets of placeholder tasks.
  kSF01, kVF01, kVF03, kVF04, kVF06, kVF07, kVF09, kVF10, kVF12, kVF13, kVF15, kVF16, kVF18,
  kVF20, kVF21, kVF22, kVF23, kVF24,
  // Compiling and validating one input.
  kCV02, kCV03, kCV04, kCV05, kCV06, kCV07, kCV08, kCV09, kCV10, kCV11, kCV12, kCV13, kCV14,
  kCV15, kCV16,
  kCV17Vectors,  // a vector of vectors
  kCV17Error,    // an error value
  kCV18, kCV20, kCV21, kCV22, kCV23, kCV24, kCV25, kCV26, kCV27, kCV28, kCV29, kCV39, kCV40,
  kCV41, kCV42,
  // Distribution of an output expression.
  kOD01, kOD02, kOD03, kOD04, kOD05, kOD06, kOD07, kOD08, kOD09,
  // Alpha scalar leaf and branch.
  kAS01, kAS03, kAS10, kAS18, kAS19, kAS20, kAB01, kAB03, kAB09, kAB10, kAB11,
  // Alpha vector leaf and branch.
  kAV01, kAV03, kAV09, kAV11, kAV15, kAV16, kAV17, kAV18, kAW01, kAW02, kAW08, kAW09, kAW13,
  kAW15, kAW17, kAW18, kAW19, kAW20, kAW21, kAW22,
};

struct CatalogueEntry {
  Code code;
  std::string_view name;  // "CV14"
  std::string_view text;  // after the code and ": ", with "{}" placeholders
};

// Every entry, in code order.
std::span<const CatalogueEntry> catalogue();

// The message of `code`: its name, ": ", and its text filled with `args`.
std::string message(Code code, std::initializer_list<std::string_view> args = {});

// Replaces each "{}" of `pattern` by the next argument; surplus placeholders stay.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args);

inline std::string num(uint64_t n) {
  return std::to_string(n);
}

}  // namespace kestrune::functions::check

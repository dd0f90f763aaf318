// Fuzz target: arbitrary bytes through every draw of the builder and the JSON
// value builder. Texts must always be valid UTF-8 and the draws must never
// read outside the buffer.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "random/builder.h"
#include "random/json_builder.h"

namespace {

// Counts nodes instead of storing them, so huge inputs stay cheap.
struct CountingTraits {
  using Value = std::size_t;
  static Value null() { return 1; }
  static Value boolean(bool) { return 1; }
  static Value integer(std::int64_t) { return 1; }
  static Value string(const std::string& s) {
    if (krandom::valid_utf8_prefix(std::span(reinterpret_cast<const std::uint8_t*>(s.data()),
                                             s.size())) != s.size()) {
      std::abort();
    }
    return 1;
  }
  static Value array() { return 1; }
  static Value object() { return 1; }
  static void push(Value& a, Value v) { a += v; }
  static void insert(Value& o, const std::string&, Value v) { o += v; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  krandom::Builder b(std::span(data, size));
  while (!b.is_empty()) {
    switch (b.choice(5)) {
      case 0: build_json_value<CountingTraits>(b); break;
      case 1: CountingTraits::string(b.text()); break;
      case 2: {
        std::int64_t lo = b.i32();
        std::int64_t hi = lo + b.u32();
        std::int64_t x = b.int_in_range(lo, hi);
        if (x < lo || x > hi) std::abort();
        break;
      }
      case 3: b.f32(); break;
      default: b.flag(); break;
    }
  }
  return 0;
}

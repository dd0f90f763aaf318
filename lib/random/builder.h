// The structured random-value builder: a cursor over a borrowed byte span from
// which values are drawn front to back (texts also take their length from the
// back). Every draw succeeds: once the bytes are used up it yields its zero
// value (false, 0, 0.0, ""), so flag-driven loops end. The span must outlive
// the builder. Failures belong to record_guard.h, not to the draws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace krandom {

class Builder {
 public:
  explicit Builder(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool is_empty() const { return bytes_.empty(); }
  std::size_t remaining() const { return bytes_.size(); }

  // The lowest bit of one byte.
  bool flag();
  // One byte; 0 when none is left.
  std::uint8_t u8();
  // Up to 2 or 4 bytes little-endian, missing high bytes 0.
  std::uint16_t u16() { return static_cast<std::uint16_t>(little_endian(2)); }
  std::uint32_t u32() { return little_endian(4); }
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  // The bits of u32() as a single-precision number (NaN and infinities too).
  float f32();
  // lo + value mod (hi - lo + 1), the value built big-endian from one byte per
  // 8 bits of hi - lo, at most 4; nothing is consumed when hi == lo.
  // Requires lo <= hi.
  std::uint64_t uint_in_range(std::uint64_t lo, std::uint64_t hi);
  std::int64_t int_in_range(std::int64_t lo, std::int64_t hi);
  // Variant (n * k) >> 32 of a u32() draw n, for k > 0 variants.
  std::uint64_t choice(std::uint64_t k) { return (static_cast<std::uint64_t>(u32()) * k) >> 32; }
  // A length drawn from the back, then the longest valid UTF-8 prefix of that
  // many front bytes; only the text's own bytes are consumed.
  std::string text();

 private:
  std::uint32_t little_endian(int width);

  std::span<const std::uint8_t> bytes_;
};

// A list: before each element a flag; true adds draw(b), false ends the list.
template <class Draw>
auto draw_list(Builder& b, Draw draw) {
  std::vector<decltype(draw(b))> out;
  while (b.flag()) out.push_back(draw(b));
  return out;
}

// An optional value: one flag; true gives draw(b), false gives absent.
template <class Draw>
auto draw_optional(Builder& b, Draw draw) -> std::optional<decltype(draw(b))> {
  if (!b.flag()) return std::nullopt;
  return draw(b);
}

// Length of the longest prefix of `bytes` that is valid UTF-8 (no overlong
// forms, no surrogates, nothing above U+10FFFF).
std::size_t valid_utf8_prefix(std::span<const std::uint8_t> bytes);

}  // namespace krandom

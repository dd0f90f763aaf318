// The draws of the builder. The in-range rule is shared by front draws and the
// text length drawn from the bytes cut off the back, so both go through
// range_from().
#include "random/builder.h"

#include <bit>

namespace krandom {
namespace {

// Takes bytes from the front of `source` for the range [lo, hi], advancing it.
std::uint64_t range_from(std::span<const std::uint8_t>& source, std::uint64_t lo,
                         std::uint64_t hi) {
  std::uint64_t span = hi - lo;
  if (span == 0) return lo;
  std::uint64_t value = 0;
  std::size_t taken = 0;
  while (!source.empty() && taken < 4 && (span >> (8 * taken)) > 0) {
    value = value * 256 + source.front();
    source = source.subspan(1);
    ++taken;
  }
  // value < 2^32, so span + 1 overflowing to 0 can only mean a full range.
  return span == UINT64_MAX ? lo + value : lo + value % (span + 1);
}

// Bytes in a sequence led by `lead`, or 0 for a byte that cannot lead.
std::size_t sequence_length(std::uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The allowed range of the second byte narrows for E0, ED, F0 and F4 to rule
// out overlong forms, surrogates and values above U+10FFFF.
bool second_byte_ok(std::uint8_t lead, std::uint8_t b) {
  switch (lead) {
    case 0xE0: return b >= 0xA0 && b <= 0xBF;
    case 0xED: return b >= 0x80 && b <= 0x9F;
    case 0xF0: return b >= 0x90 && b <= 0xBF;
    case 0xF4: return b >= 0x80 && b <= 0x8F;
    default: return b >= 0x80 && b <= 0xBF;
  }
}

}  // namespace

std::size_t valid_utf8_prefix(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t n = sequence_length(bytes[i]);
    if (n == 0 || i + n > bytes.size()) return i;
    if (n > 1 && !second_byte_ok(bytes[i], bytes[i + 1])) return i;
    for (std::size_t j = 2; j < n; ++j) {
      if ((bytes[i + j] & 0xC0) != 0x80) return i;
    }
    i += n;
  }
  return i;
}

bool Builder::flag() {
  if (bytes_.empty()) return false;
  bool bit = (bytes_.front() & 1) != 0;
  bytes_ = bytes_.subspan(1);
  return bit;
}

std::uint8_t Builder::u8() {
  if (bytes_.empty()) return 0;
  std::uint8_t byte = bytes_.front();
  bytes_ = bytes_.subspan(1);
  return byte;
}

std::uint32_t Builder::little_endian(int width) {
  std::uint32_t value = 0;
  for (int i = 0; i < width && !bytes_.empty(); ++i) {
    value |= static_cast<std::uint32_t>(bytes_.front()) << (8 * i);
    bytes_ = bytes_.subspan(1);
  }
  return value;
}

float Builder::f32() { return std::bit_cast<float>(u32()); }

std::uint64_t Builder::uint_in_range(std::uint64_t lo, std::uint64_t hi) {
  return range_from(bytes_, lo, hi);
}

std::int64_t Builder::int_in_range(std::int64_t lo, std::int64_t hi) {
  auto ulo = static_cast<std::uint64_t>(lo);
  return static_cast<std::int64_t>(range_from(bytes_, 0, static_cast<std::uint64_t>(hi) - ulo) +
                                   ulo);
}

std::string Builder::text() {
  std::size_t left = bytes_.size();
  std::size_t tail = left <= 1 ? left : left <= 256 ? 1 : left <= 65537 ? 2 : 4;
  std::span<const std::uint8_t> length_bytes = bytes_.last(tail);
  bytes_ = bytes_.first(left - tail);
  std::size_t length = 0;
  if (left > 1) {  // a single last byte is consumed for length 0
    length = static_cast<std::size_t>(range_from(length_bytes, 0, bytes_.size()));
  }
  std::span<const std::uint8_t> candidate = bytes_.first(length);
  std::size_t valid = valid_utf8_prefix(candidate);
  std::string out(reinterpret_cast<const char*>(candidate.data()), valid);
  bytes_ = bytes_.subspan(valid);
  return out;
}

}  // namespace krandom

// Little-endian words from and to bytes: the byte order of the ChaCha state,
// of its keystream words and of every generator's integer draws.
#pragma once

#include <cstdint>

namespace krandom {

inline std::uint32_t load_le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline void store_le32(std::uint32_t word, std::uint8_t* out) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(word >> (8 * i));
}

// The next 4 or 8 bytes of any byte-filling generator as one integer.
template <class Rng>
std::uint32_t next_u32_le(Rng& rng) {
  std::uint8_t bytes[4];
  rng.fill(bytes);
  return load_le32(bytes);
}

template <class Rng>
std::uint64_t next_u64_le(Rng& rng) {
  std::uint8_t bytes[8];
  rng.fill(bytes);
  return load_le32(bytes) | static_cast<std::uint64_t>(load_le32(bytes + 4)) << 32;
}

}  // namespace krandom

// The ChaCha12 stream generator: 12 rounds, the 64-bit block counter layout
// (four constant words, eight key words, two counter words, two nonce words),
// counter starting at 0, nonce 0. Output is the keystream read as a byte
// stream; next_u32 and next_u64 take the next 4 or 8 bytes little-endian, so
// every way of reading consumes the same stream. Not thread-safe: one owner.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace krandom {

using Key = std::array<std::uint8_t, 32>;

// The 32-byte key of a 64-bit seed: eight PCG32 (XSH-RR) outputs, each written
// little-endian, the state advanced before each output.
Key expand_seed(std::uint64_t seed);

class ChaCha12 {
 public:
  explicit ChaCha12(const Key& key);

  static ChaCha12 from_seed(std::uint64_t seed) { return ChaCha12(expand_seed(seed)); }
  // 32 bytes of operating-system entropy; throws std::system_error when the
  // system cannot provide them.
  static ChaCha12 from_entropy();
  // A child generator keyed with the next 32 bytes of its parent.
  template <class Parent>
  static ChaCha12 from_parent(Parent& parent) {
    Key key;
    parent.fill(key);
    return ChaCha12(key);
  }

  void fill(std::span<std::uint8_t> out);
  std::uint32_t next_u32();
  std::uint64_t next_u64();

 private:
  static constexpr std::size_t kBlocksPerRefill = 4;
  static constexpr std::size_t kBufferSize = 64 * kBlocksPerRefill;

  void refill();

  std::array<std::uint32_t, 8> key_words_;
  std::uint64_t counter_ = 0;
  std::array<std::uint8_t, kBufferSize> buffer_;
  std::size_t position_ = kBufferSize;  // buffer_ starts used up
};

}  // namespace krandom

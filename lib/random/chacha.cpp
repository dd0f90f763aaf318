// ChaCha12 keystream in 256-byte steps (four blocks per refill).
#include "random/chacha.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "random/byte_order.h"
#include "random/entropy.h"

namespace krandom {
namespace {

// "expand 32-byte k"
constexpr std::uint32_t kConstants[4] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
constexpr int kDoubleRounds = 6;

// The four blocks of one refill side by side: lane i of word w is word w of
// block counter + i, so each round runs on all four at once.
using Lanes = std::uint32_t __attribute__((vector_size(16)));

template <int n>
Lanes rotl(Lanes v) {
  return (v << n) | (v >> (32 - n));
}

void quarter_round(Lanes* x, int a, int b, int c, int d) {
  x[a] += x[b];
  x[d] = rotl<16>(x[d] ^ x[a]);
  x[c] += x[d];
  x[b] = rotl<12>(x[b] ^ x[c]);
  x[a] += x[b];
  x[d] = rotl<8>(x[d] ^ x[a]);
  x[c] += x[d];
  x[b] = rotl<7>(x[b] ^ x[c]);
}

// Blocks counter .. counter + 3, one after another, into out[0, 256).
void four_blocks(const std::array<std::uint32_t, 8>& key, std::uint64_t counter,
                 std::uint8_t* out) {
  Lanes input[16];
  for (int w = 0; w < 4; ++w) input[w] = Lanes{} + kConstants[w];
  for (int w = 0; w < 8; ++w) input[4 + w] = Lanes{} + key[w];
  for (int i = 0; i < 4; ++i) {
    input[12][i] = static_cast<std::uint32_t>(counter + i);
    input[13][i] = static_cast<std::uint32_t>((counter + i) >> 32);
  }
  input[14] = Lanes{};  // nonce
  input[15] = Lanes{};
  Lanes x[16];
  std::copy(std::begin(input), std::end(input), x);
  for (int i = 0; i < kDoubleRounds; ++i) {
    quarter_round(x, 0, 4, 8, 12);
    quarter_round(x, 1, 5, 9, 13);
    quarter_round(x, 2, 6, 10, 14);
    quarter_round(x, 3, 7, 11, 15);
    quarter_round(x, 0, 5, 10, 15);
    quarter_round(x, 1, 6, 11, 12);
    quarter_round(x, 2, 7, 8, 13);
    quarter_round(x, 3, 4, 9, 14);
  }
  for (int w = 0; w < 16; ++w) {
    const Lanes sum = x[w] + input[w];
    for (int i = 0; i < 4; ++i) store_le32(sum[i], out + 64 * i + 4 * w);
  }
}

// Apart, so that the common read needs no frame.
[[gnu::noinline]] std::uint64_t straddling_u64(ChaCha12& generator) {
  return next_u64_le(generator);
}

}  // namespace

Key expand_seed(std::uint64_t seed) {
  constexpr std::uint64_t kMultiplier = 6364136223846793005ULL;
  constexpr std::uint64_t kIncrement = 11634580027462260723ULL;
  Key key;
  std::uint64_t state = seed;
  for (int i = 0; i < 8; ++i) {
    state = state * kMultiplier + kIncrement;
    auto xorshifted = static_cast<std::uint32_t>(((state >> 18) ^ state) >> 27);
    auto rotation = static_cast<int>(state >> 59);
    store_le32(std::rotr(xorshifted, rotation), key.data() + 4 * i);
  }
  return key;
}

ChaCha12::ChaCha12(const Key& key) {
  for (std::size_t i = 0; i < key_words_.size(); ++i) key_words_[i] = load_le32(&key[4 * i]);
}

ChaCha12 ChaCha12::from_entropy() {
  Key key;
  fill_from_os(key);
  return ChaCha12(key);
}

void ChaCha12::refill() {
  static_assert(kBlocksPerRefill == 4);
  four_blocks(key_words_, counter_, buffer_.data());
  counter_ += kBlocksPerRefill;
  position_ = 0;
}

void ChaCha12::fill(std::span<std::uint8_t> out) {
  while (!out.empty()) {
    if (position_ == kBufferSize) refill();
    std::size_t n = std::min(out.size(), kBufferSize - position_);
    std::memcpy(out.data(), &buffer_[position_], n);
    position_ += n;
    out = out.subspan(n);
  }
}

std::uint32_t ChaCha12::next_u32() { return next_u32_le(*this); }

std::uint64_t ChaCha12::next_u64() {
  // Eight bytes left in the buffer are read in place; otherwise they straddle a refill.
  if (position_ + 8 > kBufferSize) [[unlikely]] return straddling_u64(*this);
  std::uint64_t v;
  std::memcpy(&v, &buffer_[position_], sizeof v);
  position_ += 8;
  return std::endian::native == std::endian::little ? v : __builtin_bswap64(v);
}

}  // namespace krandom

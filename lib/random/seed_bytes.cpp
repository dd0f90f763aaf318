// The buffer is allocated once at its final size; ChaCha12 fills it in its own
// 256-byte steps.
#include "random/seed_bytes.h"

#include "random/chacha.h"
#include "random/entropy.h"

namespace krandom {

std::vector<std::uint8_t> seed_to_bytes(std::optional<std::uint64_t> seed) {
  std::uint64_t s = seed ? *seed : thread_rng().next_u64();
  std::vector<std::uint8_t> bytes(kSeedBytesSize);
  ChaCha12::from_seed(s).fill(bytes);
  return bytes;
}

}  // namespace krandom

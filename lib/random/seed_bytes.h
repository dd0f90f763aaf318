// The byte source of seeded generation: one 64-bit seed, one fixed buffer, so
// the same seed always yields the same values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace krandom {

inline constexpr std::size_t kSeedBytesSize = 4096;

// The first 4096 bytes of the ChaCha12 keystream keyed by expand_seed(seed);
// without a seed, one is drawn from the thread generator first.
std::vector<std::uint8_t> seed_to_bytes(std::optional<std::uint64_t> seed);

}  // namespace krandom

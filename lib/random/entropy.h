// Operating-system entropy and the per-thread generator built on it. The
// thread generator is ChaCha12 keyed with 32 bytes of entropy on first use on a
// thread and rekeyed the same way after every 65536 bytes of output, so no
// long stream ever hangs on one key, and after a fork, so that a child process
// does not repeat its parent's draws. Failure to obtain entropy throws
// std::system_error: for callers it is an internal failure, never bad input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace krandom {

// Fills `out` from getrandom(2), retrying interrupted and short reads.
void fill_from_os(std::span<std::uint8_t> out);

// A handle on the calling thread's generator; copies share that generator and
// must not be handed to another thread.
class ThreadRng {
 public:
  static constexpr std::size_t kReseedAfterBytes = 65536;

  void fill(std::span<std::uint8_t> out);
  std::uint32_t next_u32();
  std::uint64_t next_u64();
};

inline ThreadRng thread_rng() { return ThreadRng{}; }

}  // namespace krandom

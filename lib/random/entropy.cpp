// The thread generator's state lives in one thread_local slot created lazily;
// output is handed out in pieces that never straddle a rekeying point. A forked
// child inherits the forking thread's slot, so every fork starts a new
// generation and a key from an older one is not used again: parent and child
// never share a stream.
#include "random/entropy.h"

#include <pthread.h>
#include <sys/random.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <optional>
#include <system_error>

#include "random/byte_order.h"
#include "random/chacha.h"

namespace krandom {
namespace {

struct ThreadState {
  std::optional<ChaCha12> generator;
  std::size_t bytes_since_key = 0;
  std::uint64_t fork_generation = 0;  // of the process when the key was drawn
};

std::atomic<std::uint64_t> fork_generation{0};

void on_fork_child() { fork_generation.fetch_add(1, std::memory_order_relaxed); }

ThreadState& thread_state() {
  // Registered before any key exists, so no key can outlive a fork unnoticed.
  static const bool registered = pthread_atfork(nullptr, nullptr, on_fork_child) == 0;
  if (!registered) throw std::system_error(ENOMEM, std::generic_category(), "pthread_atfork");
  thread_local ThreadState state;
  return state;
}

}  // namespace

void fill_from_os(std::span<std::uint8_t> out) {
  while (!out.empty()) {
    ssize_t n = getrandom(out.data(), out.size(), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    out = out.subspan(static_cast<std::size_t>(n));
  }
}

void ThreadRng::fill(std::span<std::uint8_t> out) {
  ThreadState& state = thread_state();
  std::uint64_t generation = fork_generation.load(std::memory_order_relaxed);
  while (!out.empty()) {
    if (!state.generator || state.bytes_since_key >= kReseedAfterBytes || state.fork_generation != generation) {
      state.generator.emplace(ChaCha12::from_entropy());
      state.bytes_since_key = 0;
      state.fork_generation = generation;
    }
    std::size_t n = std::min(out.size(), kReseedAfterBytes - state.bytes_since_key);
    state.generator->fill(out.first(n));
    state.bytes_since_key += n;
    out = out.subspan(n);
  }
}

std::uint32_t ThreadRng::next_u32() { return next_u32_le(*this); }

std::uint64_t ThreadRng::next_u64() {
  // Eight bytes that need no new key come straight from the generator, as fill() takes them.
  ThreadState& state = thread_state();
  if (state.generator && state.bytes_since_key + 8 <= kReseedAfterBytes &&
      state.fork_generation == fork_generation.load(std::memory_order_relaxed)) {
    state.bytes_since_key += 8;
    return state.generator->next_u64();
  }
  return next_u64_le(*this);
}

}  // namespace krandom

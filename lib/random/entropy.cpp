// The thread generator's state lives in one thread_local slot created lazily;
// output is handed out in pieces that never straddle a rekeying point.
#include "random/entropy.h"

#include <sys/random.h>

#include <algorithm>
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
};

ThreadState& thread_state() {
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
  while (!out.empty()) {
    if (!state.generator || state.bytes_since_key >= kReseedAfterBytes) {
      state.generator.emplace(ChaCha12::from_entropy());
      state.bytes_since_key = 0;
    }
    std::size_t n = std::min(out.size(), kReseedAfterBytes - state.bytes_since_key);
    state.generator->fill(out.first(n));
    state.bytes_since_key += n;
    out = out.subspan(n);
  }
}

std::uint32_t ThreadRng::next_u32() { return next_u32_le(*this); }

std::uint64_t ThreadRng::next_u64() { return next_u64_le(*this); }

}  // namespace krandom

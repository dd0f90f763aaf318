// How much of the calling thread's native stack is left. A walk whose depth
// follows untrusted input asks before each level, so that a thread started
// with a small stack ends the walk with an error instead of overflowing. The
// thread's stack bounds are read once per thread and kept; the current depth
// is the address of the caller's frame, as CPython measures its own.
//
// Header only, so that every engine under lib/ can use it without a link
// dependency on another.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__linux__) || defined(__APPLE__)
#include <pthread.h>
#endif

namespace native_stack {

// Left free below the deepest checked level: the unchecked work under it
// (allocation, formatting, a call into the host, the writers that follow a
// bounded reading) runs in this room. AddressSanitizer's frames are several
// times larger, and so is its room.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr size_t kReserve = 512 * 1024;
#else
inline constexpr size_t kReserve = 128 * 1024;
#endif

// The lowest usable address of the calling thread's stack, or 0 when
// unknown. Asking the system is slow (for the main thread it reads the
// process maps), so each thread asks once.
inline uintptr_t floor() {
  thread_local const uintptr_t low = [] {
    uintptr_t result = 0;
#if defined(__linux__)
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      void* addr = nullptr;
      size_t size = 0;
      size_t guard = 0;
      if (pthread_attr_getstack(&attr, &addr, &size) == 0) {
        pthread_attr_getguardsize(&attr, &guard);
        result = reinterpret_cast<uintptr_t>(addr) + guard;
      }
      pthread_attr_destroy(&attr);
    }
#elif defined(__APPLE__)
    pthread_t self = pthread_self();
    result = reinterpret_cast<uintptr_t>(pthread_get_stackaddr_np(self)) -
             pthread_get_stacksize_np(self);
#endif
    return result;
  }();
  return low;
}

// The caller's position on its stack.
inline uintptr_t here() { return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)); }

// True when fewer than `reserve` bytes of stack remain below the caller, for
// a floor the caller read before (a walk reads it once: in a shared library
// every thread-local access is a call).
inline bool low_above(uintptr_t floor, size_t reserve = kReserve) {
  return floor != 0 && here() < floor + reserve;
}

// True when fewer than `reserve` bytes of stack remain below the caller.
// Stacks grow downwards on every platform this builds for.
inline bool low(size_t reserve = kReserve) { return low_above(floor(), reserve); }

}  // namespace native_stack

// Freed blocks of one size kept by a thread for its next allocations of that
// size, for code that makes and frees small objects by the thousand (JMESPath
// cells, one-entry maps of function inputs) and would otherwise go to the
// allocator for each.
//
// Header only, so that an engine under lib/ and the kit can share it without a
// link dependency.
#pragma once

#include <cstddef>
#include <new>

namespace block_pool {

// Under AddressSanitizer every block goes back to the allocator, so that a
// block used after its release is still caught.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kEnabled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kEnabled = false;
#else
inline constexpr bool kEnabled = true;
#endif
#else
inline constexpr bool kEnabled = true;
#endif

// One thread's free list (declare it thread_local). Keeps at most kKeep blocks;
// the rest, and every block given back once the thread has ended, go back.
class FreeList {
 public:
  static constexpr size_t kKeep = size_t{1} << 12;

  FreeList() = default;
  FreeList(const FreeList&) = delete;
  FreeList& operator=(const FreeList&) = delete;
  ~FreeList() {
    closed_ = true;
    while (head_) {
      Free* f = head_;
      head_ = f->next;
      ::operator delete(f);
    }
  }

  // A block of `bytes`, which must be the same for every block of this list.
  void* take(size_t bytes) {
    if (!head_) return ::operator new(bytes);
    Free* f = head_;
    head_ = f->next;
    --count_;
    return f;
  }
  void give(void* p) {
    if (closed_ || count_ >= kKeep) {
      ::operator delete(p);
      return;
    }
    head_ = new (p) Free{head_};
    ++count_;
  }

 private:
  struct Free {
    Free* next;
  };
  Free* head_ = nullptr;
  size_t count_ = 0;
  bool closed_ = false;
};

}  // namespace block_pool

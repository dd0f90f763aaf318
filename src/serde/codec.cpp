#include "serde/codec.h"

#include <array>
#include <new>

#include <xxhash.h>

#include "random/entropy.h"

namespace kestrune::serde {

size_t key_hash(std::string_view key) {
  thread_local const uint64_t seed = krandom::thread_rng().next_u64();
  return XXH3_64bits_withSeed(key.data(), key.size(), seed);
}

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif

// One free list per 16-byte size class, each keeping a bounded number of blocks.
class SmallBlockPool {
 public:
  static constexpr size_t kGrain = 16, kClasses = 16, kKeep = size_t{1} << 12;

  ~SmallBlockPool() {
    closed_ = true;
    for (auto& list : lists_) {
      while (list.head) {
        Free* f = list.head;
        list.head = f->next;
        ::operator delete(f);
      }
    }
  }
  static bool pooled(size_t bytes) { return kPooled && bytes != 0 && bytes <= kGrain * kClasses; }
  void* take(size_t bytes) {
    List& list = lists_[(bytes - 1) / kGrain];
    if (!list.head) return ::operator new(bytes);
    Free* f = list.head;
    list.head = f->next;
    --list.count;
    return f;
  }
  void give(void* p, size_t bytes) {
    List& list = lists_[(bytes - 1) / kGrain];
    // Past the thread's end, or beyond what a thread keeps, the block goes back.
    if (closed_ || list.count >= kKeep) {
      ::operator delete(p);
      return;
    }
    list.head = new (p) Free{list.head};
    ++list.count;
  }

 private:
  struct Free {
    Free* next;
  };
  struct List {
    Free* head = nullptr;
    size_t count = 0;
  };
  std::array<List, kClasses> lists_{};
  bool closed_ = false;
};

thread_local SmallBlockPool small_blocks;

}  // namespace

void* take_small_block(size_t bytes) {
  if (!SmallBlockPool::pooled(bytes)) return ::operator new(bytes);
  return small_blocks.take(bytes);
}

void give_small_block(void* p, size_t bytes) {
  if (!SmallBlockPool::pooled(bytes)) return ::operator delete(p);
  small_blocks.give(p, bytes);
}

bool is_valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int n;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
      n = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (end - p <= n) return false;
    for (int i = 1; i <= n; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    p += n + 1;
  }
  return true;
}

}  // namespace kestrune::serde

/*
 * Hashes keys with a per-thread seed, serves small allocations from per-thread free lists in
 * 16-byte size classes, and checks that bytes form UTF-8. A block must be given back with the size
 * it was taken with, so that it lands in its own class.
 */
#include "serde/codec.h"

#include <array>

#include <xxhash.h>

#include "block_pool/block_pool.h"
#include "random/entropy.h"

namespace kestrune::serde {

size_t key_hash(std::string_view key) {
  // Drawn once per thread, so a key hashes alike within one thread but not across threads or runs.
  thread_local const uint64_t seed = krandom::thread_rng().next_u64();
  return XXH3_64bits_withSeed(key.data(), key.size(), seed);
}

namespace {

// One free list per 16-byte size class.
constexpr size_t kGrain = 16, kClasses = 16;

thread_local std::array<block_pool::FreeList, kClasses> small_blocks;

bool pooled(size_t bytes) { return block_pool::kEnabled && bytes != 0 && bytes <= kGrain * kClasses; }

}  // namespace

void* take_small_block(size_t bytes) {
  if (!pooled(bytes)) return ::operator new(bytes);
  // A block is made as large as its class, since any size of the class may reuse it.
  size_t cls = (bytes - 1) / kGrain;
  // Sizes 1 to 256 map to 16 classes: 17 bytes gives class 1 and a 32-byte block.
  return small_blocks[cls].take((cls + 1) * kGrain);
}

void give_small_block(void* p, size_t bytes) {
  if (!pooled(bytes)) return ::operator delete(p);
  small_blocks[(bytes - 1) / kGrain].give(p);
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
    // The lead needs n continuation bytes after it, so a three-byte lead with one byte left fails.
    if (end - p <= n) return false;
    for (int i = 1; i <= n; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // This rejects overlong forms (0xC0 0x80 decodes to 0, below 0x80), values past 0x10FFFF and
    // surrogates.
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    p += n + 1;
  }
  return true;
}

}  // namespace kestrune::serde

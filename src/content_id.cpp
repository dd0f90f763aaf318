#include "content_id.h"

// Inlined: the shared library's entry point is several times slower on short texts.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace kestrune {

std::string content_id(std::string_view bytes) {
  static constexpr char kDigits[] =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  // 62^10 fits 64 bits: two wide divisions split the number into chunks of ten
  // digits, which then take only 64-bit arithmetic.
  constexpr uint64_t kChunk = 839299365868340224ULL;  // 62^10
  XXH128_hash_t h = XXH3_128bits(bytes.data(), bytes.size());
  unsigned __int128 n = (static_cast<unsigned __int128>(h.high64) << 64) | h.low64;
  uint64_t chunks[3];
  chunks[2] = static_cast<uint64_t>(n % kChunk);
  n /= kChunk;
  chunks[1] = static_cast<uint64_t>(n % kChunk);
  chunks[0] = static_cast<uint64_t>(n / kChunk);  // below 62^2
  std::string out(22, '0');
  int pos = 21;
  for (int c = 2; c >= 0; --c) {
    uint64_t v = chunks[c];
    for (int i = 0; i < (c == 0 ? 2 : 10); ++i) {
      out[static_cast<size_t>(pos--)] = kDigits[v % 62];
      v /= 62;
    }
  }
  return out;
}

}  // namespace kestrune

#include "content_id.h"

#include <xxhash.h>

namespace kestrune {

std::string content_id(std::string_view bytes) {
  static constexpr char kDigits[] =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  XXH128_hash_t h = XXH3_128bits(bytes.data(), bytes.size());
  unsigned __int128 n = (static_cast<unsigned __int128>(h.high64) << 64) | h.low64;
  std::string out(22, '0');
  for (int i = 21; i >= 0 && n != 0; --i) {
    out[static_cast<size_t>(i)] = kDigits[static_cast<unsigned>(n % 62)];
    n /= 62;
  }
  return out;
}

}  // namespace kestrune

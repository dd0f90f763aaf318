/*
 * Encodes bytes as standard padded base64 and decodes only canonical text, using a reverse table
 * built at compile time from the alphabet. Encoding packs each three bytes into a 24-bit number
 * and writes four 6-bit symbols. Decoding reverses this and gives nothing on any deviation.
 */
#include "base64.h"

#include <array>
#include <cstdint>

namespace kestrune::base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kInvalid = 0xFF;

// Maps each character code to its alphabet index, and every other code to kInvalid, including '='.
constexpr std::array<uint8_t, 256> make_table() {
  std::array<uint8_t, 256> t{};
  for (auto& x : t) x = kInvalid;
  for (uint8_t i = 0; i < 64; ++i) t[static_cast<uint8_t>(kAlphabet[i])] = i;
  return t;
}
constexpr auto kTable = make_table();

}  // namespace

std::string encode(std::string_view bytes) {
  std::string out;
  // This is the exact output size; for example, 4 bytes take 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t n = static_cast<uint8_t>(bytes[i]) << 16 | static_cast<uint8_t>(bytes[i + 1]) << 8 |
                 static_cast<uint8_t>(bytes[i + 2]);
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  size_t rest = bytes.size() - i;
  if (rest == 0) return out;
  // A tail of one byte gives two symbols plus "==", and a tail of two bytes gives three symbols
  // plus "=".
  uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
  if (rest == 2) n |= static_cast<uint8_t>(bytes[i + 1]) << 8;
  out += kAlphabet[n >> 18];
  out += kAlphabet[(n >> 12) & 63];
  out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
  out += '=';
  return out;
}

std::optional<std::string> decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  size_t pad = 0;
  // Any '=' outside this counted tail padding reaches the table lookup and fails. "Zm=v" fails
  // because its last character is not '='.
  if (!text.empty() && text.back() == '=') pad = text[text.size() - 2] == '=' ? 2 : 1;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    size_t symbols = last ? 4 - pad : 4;
    uint32_t n = 0;
    for (size_t k = 0; k < 4; ++k) {
      uint8_t d = 0;
      // Padded positions count as zero bits.
      if (k < symbols) {
        d = kTable[static_cast<uint8_t>(text[i + k])];
        if (d == kInvalid) return std::nullopt;
      }
      n = n << 6 | d;
    }
    out += static_cast<char>(n >> 16);
    // Two symbols carry one whole byte, three carry two and four carry three.
    if (symbols > 2) out += static_cast<char>((n >> 8) & 0xFF);
    if (symbols > 3) out += static_cast<char>(n & 0xFF);
    // The bits below the last whole byte must be zero, or two texts would decode alike.
    if ((symbols == 2 && (n & 0xFFFF)) || (symbols == 3 && (n & 0xFF))) return std::nullopt;
  }
  return out;
}

}  // namespace kestrune::base64

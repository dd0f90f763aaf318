// Chunked byte and value operations. Small operands (under a few kilobytes)
// cost less than one evaluator step and are not charged.
#include "starlark/eval/bulk.h"

#include <string.h>

#include <algorithm>
#include <cstring>

namespace starlark {

namespace {

constexpr size_t kChunkValues = kChunkBytes / sizeof(Value);

// The window a search scans per step: at least twice the needle, so that
// consecutive windows overlap by less than half and the whole search stays
// linear in the text.
size_t window_for(size_t m) {
  return std::max(kChunkBytes, 2 * m);
}

}  // namespace

void make_room(std::string& s, size_t extra) {
  if (s.capacity() - s.size() >= extra) return;
  size_t cap = std::max(s.size() + extra, 2 * s.capacity());
  reserve_bytes(cap);
  if (s.size() < kChunkBytes) {
    s.reserve(cap);
    return;
  }
  std::string bigger;
  bigger.reserve(cap);
  for (size_t i = 0; i < s.size(); i += kChunkBytes) {
    size_t k = std::min(kChunkBytes, s.size() - i);
    charge_bytes(k);
    bigger.append(s, i, k);
  }
  s.swap(bigger);
}

void append_bytes(std::string& out, std::string_view s) {
  make_room(out, s.size());
  for (size_t i = 0; i < s.size(); i += kChunkBytes) {
    std::string_view part = s.substr(i, kChunkBytes);
    charge_bytes(part.size());
    out += part;
  }
}

void append_values(std::vector<Value>& out, const Value* items, size_t n) {
  make_room(out, n);
  for (size_t i = 0; i < n; i += kChunkValues) {
    size_t k = std::min(kChunkValues, n - i);
    charge_bytes(k * sizeof(Value));
    out.insert(out.end(), items + i, items + i + k);
  }
}

void move_values(Value* dst, const Value* src, size_t n) {
  if (dst < src) {
    for (size_t i = 0; i < n; i += kChunkValues) {
      size_t k = std::min(kChunkValues, n - i);
      charge_bytes(k * sizeof(Value));
      std::memmove(static_cast<void*>(dst + i), src + i, k * sizeof(Value));
    }
  } else {
    for (size_t done = 0; done < n;) {
      size_t k = std::min(kChunkValues, n - done);
      size_t at = n - done - k;
      charge_bytes(k * sizeof(Value));
      std::memmove(static_cast<void*>(dst + at), src + at, k * sizeof(Value));
      done += k;
    }
  }
}

int bytes_compare(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; i += kChunkBytes) {
    size_t k = std::min(kChunkBytes, n - i);
    charge_bytes(k);
    int c = std::memcmp(a.data() + i, b.data() + i, k);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

size_t find_bytes(std::string_view hay, std::string_view needle, size_t from) {
  size_t m = needle.size();
  if (from > hay.size()) return std::string_view::npos;
  if (m == 0) return from;
  // Windows grow from small, so that a near match costs little to find.
  size_t window = std::max<size_t>(256, 2 * m);
  while (hay.size() - from >= m) {
    size_t len = std::min(window, hay.size() - from);
    charge_bytes(len);
    const void* at = memmem(hay.data() + from, len, needle.data(), m);
    if (at) return static_cast<size_t>(static_cast<const char*>(at) - hay.data());
    if (len < window) break;
    from += window - m + 1;
    window = std::min(2 * window, window_for(m));
  }
  return std::string_view::npos;
}

size_t rfind_bytes(std::string_view hay, std::string_view needle) {
  size_t m = needle.size();
  if (m > hay.size()) return std::string_view::npos;
  if (m == 0) return hay.size();
  if (hay.size() <= 64) return hay.rfind(needle);
  // The last occurrence is the first one in the reversed text.
  std::string rneedle(needle.rbegin(), needle.rend());
  // Windows grow from small, so that finding a near match costs little.
  size_t window = std::max<size_t>(256, 2 * m);
  std::string buf;
  for (size_t end = hay.size();; window = std::min(2 * window, window_for(m))) {
    size_t len = std::min(window, end);
    size_t lo = end - len;
    charge_bytes(2 * len);
    buf.assign(hay.rend() - end, hay.rend() - lo);
    const void* at = memmem(buf.data(), len, rneedle.data(), m);
    if (at) return end - static_cast<size_t>(static_cast<const char*>(at) - buf.data()) - m;
    if (lo == 0) break;
    end = lo + m - 1;
  }
  return std::string_view::npos;
}

}  // namespace starlark

// Operations over many bytes or many values, done in chunks with the work of
// each chunk charged to the running evaluation, so that a cancellation is
// seen within a chunk of work however large the operands. Searches are
// linear in the text whatever the needle (no quadratic worst case).
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "starlark/eval/value.h"

namespace starlark {

// Bytes moved or scanned per chunk, and the work one chunk is charged.
constexpr size_t kChunkBytes = size_t(1) << 18;

// Charges the scan or copy of n bytes to the running evaluation, if any;
// a few kilobytes cost less than an evaluator step and are free.
inline void charge_bytes(size_t n) {
  if (n >= 4096) charge(static_cast<int64_t>(n / 16));
}

// Makes room for `extra` more elements. A large vector or string moves to a
// block twice the size in charged chunks: a plain reallocation would be one
// long copy (and page faults) that no cancellation can interrupt.
template <class T>
inline void make_room(std::vector<T>& v, size_t extra);
void make_room(std::string& s, size_t extra);
template <class T>
inline void make_room_held(Heap& h, std::vector<T>& v, size_t extra);

void append_bytes(std::string& out, std::string_view s);
void append_values(std::vector<Value>& out, const Value* items, size_t n);
// memmove of n values, either direction.
void move_values(Value* dst, const Value* src, size_t n);

int bytes_compare(std::string_view a, std::string_view b);  // -1, 0 or 1
inline bool bytes_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return a.size() < 4096 ? a == b : bytes_compare(a, b) == 0;
}

// First occurrence of needle in hay at or after `from`, or npos.
size_t find_bytes(std::string_view hay, std::string_view needle, size_t from = 0);
// Last occurrence of needle wholly inside hay, or npos.
size_t rfind_bytes(std::string_view hay, std::string_view needle);

// Checks a new block of `bytes` against the running evaluation's memory
// budget, when it is large enough to matter.
inline void reserve_bytes(size_t bytes) {
  if (bytes >= kChunkBytes / 4)
    if (Heap* h = active_heap()) h->reserve(bytes);
}

template <class T>
[[gnu::noinline]] void grow_in_chunks(std::vector<T>& v, size_t extra) {
  size_t cap = std::max(v.size() + extra, 2 * v.capacity());
  reserve_bytes(cap * sizeof(T));
  if (v.size() * sizeof(T) < kChunkBytes) {
    v.reserve(cap);
    return;
  }
  std::vector<T> bigger;
  bigger.reserve(cap);
  size_t per = kChunkBytes / sizeof(T);
  for (size_t i = 0; i < v.size(); i += per) {
    size_t k = std::min(per, v.size() - i);
    charge_bytes(k * sizeof(T));
    bigger.insert(bigger.end(), v.begin() + i, v.begin() + i + k);
  }
  v.swap(bigger);
}

template <class T>
inline void make_room(std::vector<T>& v, size_t extra) {
  if (v.capacity() - v.size() < extra) [[unlikely]]
    grow_in_chunks(v, extra);
}

// make_room for a vector that an object of `h` holds: the growth counts as
// memory the heap holds.
template <class T>
inline void make_room_held(Heap& h, std::vector<T>& v, size_t extra) {
  if (v.capacity() - v.size() >= extra) [[likely]]
    return;
  size_t before = v.capacity();
  grow_in_chunks(v, extra);
  h.account((v.capacity() - before) * sizeof(T) + (before ? 0 : kBlockOverhead));
}

}  // namespace starlark

// A bump allocator for the data of one compiled expression: its text, the
// names and literals the lexer decodes, and the syntax tree.
//
// Invariants: memory handed out stays valid and in place until the arena is
// destroyed (moving an arena moves its chunks, not their contents); only the
// literal values kept here have destructors, and ~Arena runs them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "jmespath/value.h"

namespace jmespath {

// A growable array whose storage is in an arena.
template <class T>
struct ArenaArray {
  T* data = nullptr;
  uint32_t count = 0;
  uint32_t capacity = 0;

  size_t size() const { return count; }
  T operator[](size_t i) const { return data[i]; }
  const T* begin() const { return data; }
  const T* end() const { return data + count; }
};

class Arena {
 public:
  Arena() = default;
  Arena(Arena&& other) noexcept { *this = std::move(other); }
  Arena& operator=(Arena&& other) noexcept;
  ~Arena();

  // Starts a chunk of `bytes`, for callers that know roughly what they need.
  void reserve(size_t bytes);
  void* allocate(size_t bytes, size_t align);
  std::string_view keep(std::string_view text);
  const Value* keep(Value value);
  template <class T>
  void push(ArenaArray<T>& array, T item) {
    if (array.count == array.capacity) grow(array);
    array.data[array.count++] = item;
  }

 private:
  template <class T>
  void grow(ArenaArray<T>& array) {
    uint32_t capacity = array.capacity ? array.capacity * 2 : 2;
    T* data = static_cast<T*>(allocate(sizeof(T) * capacity, alignof(T)));
    for (uint32_t i = 0; i < array.count; ++i) data[i] = array.data[i];
    array.data = data;
    array.capacity = capacity;
  }

  std::vector<std::unique_ptr<std::byte[]>> chunks_;
  std::byte* free_ = nullptr;
  size_t left_ = 0;
  std::vector<Value*> values_;  // literals placed in the chunks
};

}  // namespace jmespath

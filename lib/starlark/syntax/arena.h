// A bump allocator owning every node and text of one parsed module.
// Objects placed here must be trivially destructible: the arena frees its
// blocks wholesale and never runs destructors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <vector>

namespace starlark::syntax {

// A view of a contiguous run of objects that live in an Arena.
template <typename T>
struct Slice {
  T* data = nullptr;
  uint32_t size = 0;

  T* begin() const { return data; }
  T* end() const { return data + size; }
  T& operator[](uint32_t i) const { return data[i]; }
  bool empty() const { return size == 0; }
};

class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  void* allocate(size_t bytes, size_t align) {
    size_t at = (used_ + align - 1) & ~(align - 1);
    if (blocks_.empty() || at + bytes > capacity_) {
      size_t size = bytes + align > kBlock ? bytes + align : kBlock;
      // Left uninitialised: every object is constructed or copied in before use.
      blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
      capacity_ = size;
      used_ = 0;
      at = (reinterpret_cast<uintptr_t>(blocks_.back().get()) % align)
               ? align - reinterpret_cast<uintptr_t>(blocks_.back().get()) % align
               : 0;
    }
    used_ = at + bytes;
    return blocks_.back().get() + at;
  }

  template <typename T, typename... Args>
  T* make(Args&&... args) {
    static_assert(std::is_trivially_destructible_v<T>);
    return new (allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
  }

  // Copies `items` into the arena.
  template <typename T>
  Slice<T> copy(const std::vector<T>& items) {
    static_assert(std::is_trivially_destructible_v<T> && std::is_trivially_copyable_v<T>);
    Slice<T> out;
    out.size = static_cast<uint32_t>(items.size());
    if (out.size == 0) return out;
    out.data = static_cast<T*>(allocate(sizeof(T) * items.size(), alignof(T)));
    std::memcpy(static_cast<void*>(out.data), items.data(), sizeof(T) * items.size());
    return out;
  }

  std::string_view copy(std::string_view text) {
    if (text.empty()) return {};
    char* p = static_cast<char*>(allocate(text.size(), 1));
    std::memcpy(p, text.data(), text.size());
    return {p, text.size()};
  }

 private:
  static constexpr size_t kBlock = 16 * 1024;
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  size_t capacity_ = 0;
  size_t used_ = 0;
};

}  // namespace starlark::syntax

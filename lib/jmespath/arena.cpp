// The arena's chunks: the first sized by the caller or 2 KiB, later ones
// doubling up to 64 KiB, larger requests getting a chunk of their own.
#include "jmespath/arena.h"

#include <algorithm>
#include <new>

namespace jmespath {
namespace {

constexpr size_t kFirstChunk = 2048;
constexpr size_t kMaxChunk = 65536;

// Alignments are powers of two.
size_t padding(const std::byte* at, size_t align) {
  return (0 - reinterpret_cast<uintptr_t>(at)) & (align - 1);
}

}  // namespace

Arena& Arena::operator=(Arena&& other) noexcept {
  // The other arena takes our old contents and frees them when it goes.
  std::swap(chunks_, other.chunks_);
  std::swap(free_, other.free_);
  std::swap(left_, other.left_);
  std::swap(values_, other.values_);
  return *this;
}

Arena::~Arena() {
  for (Value* v : values_) v->~Value();
}

void Arena::reserve(size_t bytes) {
  chunks_.push_back(std::make_unique_for_overwrite<std::byte[]>(bytes));
  free_ = chunks_.back().get();
  left_ = bytes;
}

void* Arena::allocate(size_t bytes, size_t align) {
  size_t pad = padding(free_, align);
  if (!free_ || pad + bytes > left_) {
    size_t size = std::min(kMaxChunk, kFirstChunk << std::min<size_t>(chunks_.size(), 5));
    reserve(std::max(size, bytes + align));
    pad = padding(free_, align);
  }
  void* out = free_ + pad;
  free_ += pad + bytes;
  left_ -= pad + bytes;
  return out;
}

std::string_view Arena::keep(std::string_view text) {
  if (text.empty()) return {};
  auto* bytes = static_cast<char*>(allocate(text.size(), 1));
  std::copy(text.begin(), text.end(), bytes);
  return {bytes, text.size()};
}

const Value* Arena::keep(Value value) {
  values_.reserve(values_.size() + 1);
  Value* kept = new (allocate(sizeof(Value), alignof(Value))) Value(std::move(value));
  values_.push_back(kept);
  return kept;
}

}  // namespace jmespath

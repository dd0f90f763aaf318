// The builder's per-type record guard and its one error. Every record type the
// builder makes has a per-thread nesting count. A record begun while bytes
// remain leaves the count alone; one begun on an empty cursor fails when an
// enclosing record of the same type was also begun on an empty cursor, which
// stops recursive types from nesting forever on zero values.
//
// The failure is the exception NotEnoughDataError, so that generated record
// builders stay plain code; whoever starts a build catches it and reports its
// what(), kNotEnoughDataMessage (the kit raises it as ValueError).
#pragma once

#include <cstddef>
#include <stdexcept>

#include "random/builder.h"

namespace krandom {

inline constexpr const char* kNotEnoughDataMessage =
    "Not enough data to build the requested value";

class NotEnoughDataError : public std::runtime_error {
 public:
  NotEnoughDataError() : std::runtime_error(kNotEnoughDataMessage) {}
};

// Scope guard for building one value of record type T:
//   RecordGuard<ToolMessage> guard(builder);  // may throw NotEnoughDataError
// The count is restored on every exit, exceptions included.
template <class T>
class RecordGuard {
 public:
  explicit RecordGuard(const Builder& builder) {
    if (!builder.is_empty()) return;
    if (depth() > 0) throw NotEnoughDataError();
    ++depth();
    counted_ = true;
  }
  ~RecordGuard() {
    if (counted_) --depth();
  }
  RecordGuard(const RecordGuard&) = delete;
  RecordGuard& operator=(const RecordGuard&) = delete;

  // The calling thread's count for T, for tests.
  static std::size_t depth_for_tests() { return depth(); }

 private:
  static std::size_t& depth() {
    thread_local std::size_t count = 0;
    return count;
  }

  bool counted_ = false;
};

}  // namespace krandom

// What a module function's body ends with. A body never raises into the
// interpreter itself: it says what happened, and the frame's one exit (`finish`
// in frame.h, reached only through the function table's trampoline) turns that
// into the Python result. Move-only, like the result object it may own.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "py.h"

namespace kestrune::py {

class Outcome {
 public:
  enum class Kind : uint8_t {
    kResult,   // the function's value, a new object owned here
    kError,    // a reading or operation error: ValueError with the text
    kPending,  // a Python exception is set and propagates as it is
    kFault,    // the native code failed: InternalFailure with the text
  };

  // A new reference from a C API call: the result, or, when null, the exception
  // the call left set.
  static Outcome steal(PyObject* result) {
    return result ? Outcome(Kind::kResult, Owned::steal(result), {}) : pending();
  }
  static Outcome none() { return Outcome(Kind::kResult, Owned::borrow(Py_None), {}); }
  static Outcome error(std::string text) { return Outcome(Kind::kError, {}, std::move(text)); }
  static Outcome pending() { return Outcome(Kind::kPending, {}, {}); }
  static Outcome fault(std::string what) { return Outcome(Kind::kFault, {}, std::move(what)); }

  Outcome(Outcome&&) noexcept = default;
  Outcome& operator=(Outcome&&) noexcept = default;
  Outcome(const Outcome&) = delete;
  Outcome& operator=(const Outcome&) = delete;

  Kind kind() const { return kind_; }
  // The error's or the fault's text.
  const std::string& text() const { return text_; }
  // Hands the result over (a kResult outcome's only).
  PyObject* release() { return result_.release(); }

 private:
  Outcome(Kind kind, Owned result, std::string text)
      : kind_(kind), result_(std::move(result)), text_(std::move(text)) {}

  Kind kind_;
  Owned result_;
  std::string text_;
};

}  // namespace kestrune::py

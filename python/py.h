// The one place that includes Python.h: pins the stable ABI of Python 3.10 so that
// any call outside the limited API fails to compile, and gives ownership types.
//
// `Owned` holds a strong reference and is move-only; `Owned::steal` takes a new
// reference, `Owned::borrow` adds one. Feature code never calls Py_DECREF itself.
#pragma once

#define PY_SSIZE_T_CLEAN
#define Py_LIMITED_API 0x030A0000
#include <Python.h>

#include <string>
#include <string_view>
#include <utility>

namespace kestrune::py {

class Owned {
 public:
  Owned() = default;
  static Owned steal(PyObject* p) { return Owned(p); }
  static Owned borrow(PyObject* p) {
    Py_XINCREF(p);
    return Owned(p);
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  Owned(Owned&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Owned& operator=(Owned&& o) noexcept {
    if (this != &o) {
      Py_XDECREF(p_);
      p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
  }
  ~Owned() { Py_XDECREF(p_); }

  PyObject* get() const { return p_; }
  bool empty() const { return p_ == nullptr; }
  // Hands the reference to the caller (a function result, a stealing setter).
  PyObject* release() { return std::exchange(p_, nullptr); }

 private:
  explicit Owned(PyObject* p) : p_(p) {}
  PyObject* p_ = nullptr;
};

// Objects cached for the life of the process, created on first use.
PyObject* mapping_abc();   // collections.abc.Mapping, or null with an error set
PyObject* sequence_abc();  // collections.abc.Sequence, or null with an error set
PyObject* interned(const char* name);  // an interned str, kept forever

// `__qualname__` of a type, or "?" when it cannot be read (the error is cleared).
std::string type_qualname(PyObject* type);
// `__qualname__` of an object's type.
std::string qualname_of(PyObject* obj);

// The pending exception as "<qualname>: <str>", clearing the indicator.
std::string take_error_text();

// UTF-8 view of a str (valid while the object lives); false with an error set on failure.
bool utf8_view(PyObject* str, std::string_view& out);

}  // namespace kestrune::py

// The one place that includes Python.h: pins the stable ABI of Python 3.10 so that
// any call outside the limited API fails to compile, and gives ownership types.
//
// `Owned` holds a strong reference and is move-only; `Owned::steal` takes a new
// reference, `Owned::borrow` adds one. Feature code never calls Py_DECREF itself.
#pragma once

#define PY_SSIZE_T_CLEAN
// The build pins it already when it builds the module for the stable ABI.
#ifndef Py_LIMITED_API
#define Py_LIMITED_API 0x030a0000
#endif
#include <Python.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <cstdint>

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
  // Always inline: the readers hold each container they walk, and an outlined
  // release costs their loops a call per container.
  [[gnu::always_inline]] ~Owned() { Py_XDECREF(p_); }

  PyObject* get() const { return p_; }
  bool empty() const { return p_ == nullptr; }
  // Hands the reference to the caller (a function result, a stealing setter).
  PyObject* release() { return std::exchange(p_, nullptr); }

 private:
  explicit Owned(PyObject* p) : p_(p) {}
  PyObject* p_ = nullptr;
};

// Interpreter objects the module caches, one set per module object (so per
// interpreter: a sub-interpreter has its own `collections.abc` types). A module
// function makes its module's state current for the length of the call.
struct ModuleState {
  PyObject* mapping = nullptr;           // collections.abc.Mapping, imported on first use
  PyObject* sequence = nullptr;          // collections.abc.Sequence, imported on first use
  PyObject* internal_failure = nullptr;  // the InternalFailure type, made on first use
  std::vector<PyObject*> names;          // interned strs by NameId, made on first use
};

// Gives `module` (made from a definition whose m_size is kModuleStateSize) a fresh
// state; 0, or -1 with MemoryError set. `module_state_free` is its m_free.
inline constexpr Py_ssize_t kModuleStateSize = sizeof(ModuleState*);
int module_state_init(PyObject* module);
int module_state_traverse(PyObject* module, visitproc visit, void* arg);
int module_state_clear(PyObject* module);
void module_state_free(void* module);

// The state of the module whose function runs on this thread.
ModuleState& state();
// Makes a module's state current for a scope (calls may nest through Python code).
class StateScope {
 public:
  explicit StateScope(PyObject* module);
  ~StateScope();
  StateScope(const StateScope&) = delete;
  StateScope& operator=(const StateScope&) = delete;

 private:
  ModuleState* previous_;
};

PyObject* mapping_abc();   // collections.abc.Mapping, or null with an error set
PyObject* sequence_abc();  // collections.abc.Sequence, or null with an error set

// A name's number, the same in every interpreter; given once per distinct text.
using NameId = uint32_t;
NameId name_id(std::string_view text);
// The current interpreter's interned str for a name, or null with an error set.
PyObject* name(NameId id);

// Whether the pending exception is one that no reading error may replace: any
// that is not an Exception (KeyboardInterrupt, SystemExit, GeneratorExit, ...),
// and MemoryError.
bool pending_passes_through();

// `__qualname__` of a type, or "?" when it cannot be read: the error is cleared,
// unless it passes through, and then it stays set.
std::string type_qualname(PyObject* type);
// `__qualname__` of an object's type.
std::string qualname_of(PyObject* obj);

// The pending exception as "<qualname>: <str>", clearing the indicator. Nothing
// when naming it raised an exception that passes through, which is then set.
std::optional<std::string> take_error_text();

// UTF-8 view of a str (valid while the object lives); false with an error set on failure.
inline bool utf8_view(PyObject* str, std::string_view& out) {
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(str, &size);
  if (!data) return false;
  out = std::string_view(data, static_cast<size_t>(size));
  return true;
}

// A str's length in code points, which CPython holds, is asked only of a
// long text, over 256 bytes: the call does not repay itself on a short one,
// which an engine counts in passing. Every reader of a str asks here.
inline bool long_text(std::string_view utf8) { return utf8.size() > 256; }
// The length of a long text; -1 for a short one.
inline int64_t long_text_length(PyObject* str, std::string_view utf8) {
  return long_text(utf8) ? static_cast<int64_t>(PyUnicode_GetLength(str)) : -1;
}

}  // namespace kestrune::py

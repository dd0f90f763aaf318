#include "py.h"

#include <atomic>

#include "serde/errors.h"

namespace kestrune::py {
namespace {

// Fills a process-wide slot once. Two threads may race to build it (the build can
// run Python code, which lets other threads in); the first to publish wins.
PyObject* publish(std::atomic<PyObject*>& slot, PyObject* made) {
  if (!made) return nullptr;
  PyObject* expected = nullptr;
  if (!slot.compare_exchange_strong(expected, made)) {
    Py_DECREF(made);
    return expected;
  }
  return made;
}

PyObject* abc_type(std::atomic<PyObject*>& slot, const char* name) {
  if (PyObject* p = slot.load()) return p;
  Owned module = Owned::steal(PyImport_ImportModule("collections.abc"));
  if (module.empty()) return nullptr;
  return publish(slot, PyObject_GetAttrString(module.get(), name));
}

}  // namespace

PyObject* mapping_abc() {
  static std::atomic<PyObject*> slot{nullptr};
  return abc_type(slot, "Mapping");
}

PyObject* sequence_abc() {
  static std::atomic<PyObject*> slot{nullptr};
  return abc_type(slot, "Sequence");
}

PyObject* interned(const char* name) {
  // Interned strings are immortal for our purposes: the reference is never dropped.
  PyObject* s = PyUnicode_InternFromString(name);
  return s;
}

std::string type_qualname(PyObject* type) {
  Owned name = Owned::steal(PyObject_GetAttrString(type, "__qualname__"));
  std::string_view view;
  if (name.empty() || !PyUnicode_Check(name.get()) || !utf8_view(name.get(), view)) {
    PyErr_Clear();
    return "?";
  }
  return std::string(view);
}

std::string qualname_of(PyObject* obj) {
  return type_qualname(reinterpret_cast<PyObject*>(Py_TYPE(obj)));
}

std::string take_error_text() {
  PyObject *type = nullptr, *value = nullptr, *tb = nullptr;
  PyErr_Fetch(&type, &value, &tb);
  PyErr_NormalizeException(&type, &value, &tb);
  Owned t = Owned::steal(type), v = Owned::steal(value), trace = Owned::steal(tb);
  std::string name = t.empty() ? "?" : type_qualname(t.get());
  std::optional<std::string> message;
  Owned text = Owned::steal(v.empty() ? nullptr : PyObject_Str(v.get()));
  std::string_view view;
  if (!text.empty() && utf8_view(text.get(), view)) message = std::string(view);
  PyErr_Clear();
  return serde::errors::python_exception(name, message);
}

bool utf8_view(PyObject* str, std::string_view& out) {
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(str, &size);
  if (!data) return false;
  out = std::string_view(data, static_cast<size_t>(size));
  return true;
}

}  // namespace kestrune::py

/*
 * Keeps the per-interpreter module state and the process-wide name registry declared in py.h. Each
 * module object stores a pointer to a heap ModuleState, and StateScope points a thread-local at it
 * for the length of a call. state(), the abc getters and name() all read through that
 * thread-local, so they need a scope open. Names are numbered once per process under a mutex, then
 * interned lazily per interpreter. The error helpers turn a pending exception into text, leaving
 * pass-through exceptions set.
 */
#include "py.h"

#include <mutex>
#include <new>

#include "serde/errors.h"

namespace kestrune::py {
namespace {

// Null outside any scope; state() dereferences it without a check.
thread_local ModuleState* current = nullptr;

// The module's state area is just one pointer, of kModuleStateSize bytes.
ModuleState*& slot_of(PyObject* module) { return *static_cast<ModuleState**>(PyModule_GetState(module)); }

PyObject* abc_type(PyObject*& slot, const char* name) {
  if (slot) return slot;
  Owned module = Owned::steal(PyImport_ImportModule("collections.abc"));
  if (module.empty()) return nullptr;
  PyObject* made = PyObject_GetAttrString(module.get(), name);
  // The import may have let another thread fill the slot meanwhile.
  if (made && slot) {
    Py_DECREF(made);
    return slot;
  }
  return slot = made;
}

struct NameRegistry {
  std::mutex lock;
  std::vector<std::string> texts;
};

NameRegistry& registry() {
  static NameRegistry* r = new NameRegistry;  // outlives every module
  return *r;
}

}  // namespace

int module_state_init(PyObject* module) {
  ModuleState* s = new (std::nothrow) ModuleState;
  if (!s) {
    PyErr_NoMemory();
    return -1;
  }
  slot_of(module) = s;
  return 0;
}

int module_state_traverse(PyObject* module, visitproc visit, void* arg) {
  ModuleState* s = slot_of(module);
  if (!s) return 0;
  Py_VISIT(s->mapping);
  Py_VISIT(s->sequence);
  Py_VISIT(s->internal_failure);
  return 0;
}

int module_state_clear(PyObject* module) {
  ModuleState* s = slot_of(module);
  if (!s) return 0;
  Py_CLEAR(s->mapping);
  Py_CLEAR(s->sequence);
  Py_CLEAR(s->internal_failure);
  for (PyObject*& n : s->names) Py_CLEAR(n);
  return 0;
}

void module_state_free(void* module) {
  auto* m = static_cast<PyObject*>(module);
  // After delete, the pointer is set to null, so a later traverse or clear on this module sees
  // null and returns 0.
  module_state_clear(m);
  delete slot_of(m);
  slot_of(m) = nullptr;
}

ModuleState& state() { return *current; }

// previous_ restores the outer module's state when calls nest through Python code.
StateScope::StateScope(PyObject* module) : previous_(current) { current = slot_of(module); }
StateScope::~StateScope() { current = previous_; }

PyObject* mapping_abc() { return abc_type(state().mapping, "Mapping"); }
PyObject* sequence_abc() { return abc_type(state().sequence, "Sequence"); }

NameId name_id(std::string_view text) {
  NameRegistry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  // An id is an index into texts, so a repeated text gets its first id again.
  for (size_t i = 0; i < r.texts.size(); ++i) {
    if (r.texts[i] == text) return static_cast<NameId>(i);
  }
  r.texts.emplace_back(text);
  return static_cast<NameId>(r.texts.size() - 1);
}

PyObject* name(NameId id) {
  std::vector<PyObject*>& names = state().names;
  // The text is copied under the lock and interned outside it. Ids registered after this
  // interpreter last grew its vector are filled in with nulls first.
  if (id < names.size() && names[id]) return names[id];
  std::string text;
  {
    NameRegistry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    text = r.texts[id];
  }
  PyObject* made = PyUnicode_InternFromString(text.c_str());
  if (!made) return nullptr;
  if (id >= names.size()) names.resize(id + 1, nullptr);
  return names[id] = made;
}

bool pending_passes_through() {
  return !PyErr_ExceptionMatches(PyExc_Exception) || PyErr_ExceptionMatches(PyExc_MemoryError);
}

std::string type_qualname(PyObject* type) {
  Owned name = Owned::steal(PyObject_GetAttrString(type, "__qualname__"));
  std::string_view view;
  if (name.empty() || !PyUnicode_Check(name.get()) || !utf8_view(name.get(), view)) {
    // Clears errors that may be replaced, but leaves a pass-through one set for the caller.
    if (!PyErr_Occurred() || !pending_passes_through()) PyErr_Clear();
    return "?";
  }
  return std::string(view);
}

std::string qualname_of(PyObject* obj) {
  return type_qualname(reinterpret_cast<PyObject*>(Py_TYPE(obj)));
}

std::optional<std::string> take_error_text() {
  PyObject *type = nullptr, *value = nullptr, *tb = nullptr;
  PyErr_Fetch(&type, &value, &tb);
  PyErr_NormalizeException(&type, &value, &tb);
  Owned t = Owned::steal(type), v = Owned::steal(value), trace = Owned::steal(tb);
  std::string name = t.empty() ? "?" : type_qualname(t.get());
  // Only an exception that passes through can still be set here, since type_qualname clears the
  // others. The indicator stays set and nothing is returned.
  if (PyErr_Occurred()) return std::nullopt;
  std::optional<std::string> message;
  Owned text = Owned::steal(v.empty() ? nullptr : PyObject_Str(v.get()));
  std::string_view view;
  if (!text.empty() && utf8_view(text.get(), view)) message = std::string(view);
  if (PyErr_Occurred()) {
    if (pending_passes_through()) return std::nullopt;
    PyErr_Clear();
  }
  return serde::errors::python_exception(name, message);
}

}  // namespace kestrune::py

/*
 * Parses a module function's arguments against a Signature, reads the seed argument, and turns a
 * body's Outcome into the interpreter's result. parse_args fills slots in a fixed order:
 * positional arguments, then keywords by name, then a check for required parameters still unset,
 * and only then None in the remaining slots. finish is the single exit: an exception already set
 * wins over any outcome, an error text becomes ValueError, and a pending or faulted outcome
 * becomes InternalFailure. That exception type is made on first use and cached in the module
 * state.
 */
#include "frame.h"

#include <atomic>
#include <cstdio>
#include <vector>

namespace kestrune::py {
namespace {

std::string fn(const Signature& sig) { return std::string(sig.name) + "()"; }

// Joins names the way Python's own messages do: two names give 'a' and 'b', three give 'a', 'b',
// and 'c', and one gives just 'a'.
std::string quoted_list(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += names.size() == 2 ? " and " : (i + 1 == names.size() ? ", and " : ", ");
    out += "'" + names[i] + "'";
  }
  return out;
}

// Returns false so that a caller can return its result directly as parse_args' failure.
bool type_error(const std::string& text) {
  PyErr_SetString(PyExc_TypeError, text.c_str());
  return false;
}

// On a failed creation the cached slot stays null, so the next call tries again.
PyObject* internal_failure_type() {
  PyObject*& slot = state().internal_failure;
  if (slot) return slot;
  PyObject* made = PyErr_NewExceptionWithDoc(
      "kestrune_sdk._native.InternalFailure",
      "Raised when the module's native code fails internally.\n\n"
      "Like SystemExit, it derives from BaseException rather than Exception, so that it\n"
      "normally propagates all the way up and ends the interpreter.",
      PyExc_BaseException, nullptr);
  return slot = made;
}

}  // namespace

bool parse_args(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                PyObject** slots) {
  // The wording depends on whether every parameter is required: with nparams 2, nrequired 1 and
  // nargs 3 the text is "f() takes from 1 to 2 positional arguments but 3 were given".
  if (nargs > sig.nparams) {
    std::string given = std::to_string(nargs) + (nargs == 1 ? " was given" : " were given");
    if (sig.nrequired == sig.nparams) {
      return type_error(fn(sig) + " takes " + std::to_string(sig.nparams) + " positional arguments but " + given);
    }
    return type_error(fn(sig) + " takes from " + std::to_string(sig.nrequired) + " to " +
                      std::to_string(sig.nparams) + " positional arguments but " + given);
  }
  // Unfilled slots start null, so the keyword loop can detect duplicates and the later check can
  // detect missing arguments.
  for (int i = 0; i < sig.nparams; ++i) slots[i] = i < nargs ? args[i] : nullptr;
  Py_ssize_t nkw = kwnames ? PyTuple_Size(kwnames) : 0;
  for (Py_ssize_t k = 0; k < nkw; ++k) {
    PyObject* name = PyTuple_GetItem(kwnames, k);
    int slot = -1;
    for (int i = 0; i < sig.nparams && slot < 0; ++i) {
      if (PyUnicode_CompareWithASCIIString(name, sig.params[i]) == 0) slot = i;
    }
    // Formatted from the str itself: a name need not encode as UTF-8 (a lone surrogate).
    if (slot < 0) {
      PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", sig.name, name);
      return false;
    }
    // The slot was already filled by a positional argument or an earlier keyword.
    if (slots[slot]) {
      PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%U'", sig.name, name);
      return false;
    }
    // In the vectorcall layout, keyword values follow the nargs positional ones in args, in
    // kwnames order.
    slots[slot] = args[nargs + k];
  }
  std::vector<std::string> missing;
  // Only required parameters past the positional ones can be missing: with nrequired 3, nargs 1
  // and a keyword for the third, only the second is reported.
  for (int i = static_cast<int>(nargs); i < sig.nrequired; ++i) {
    if (!slots[i]) missing.emplace_back(sig.params[i]);
  }
  if (!missing.empty()) {
    return type_error(fn(sig) + " missing " + std::to_string(missing.size()) + " required positional argument" +
                      (missing.size() == 1 ? "" : "s") + ": " + quoted_list(missing));
  }
  // None is placed after the missing check, so it cannot hide an absent required argument.
  for (int i = 0; i < sig.nparams; ++i) {
    if (!slots[i]) slots[i] = Py_None;
  }
  return true;
}

bool read_seed(PyObject* obj, std::optional<uint64_t>& out) {
  if (obj == Py_None) {
    out.reset();
    return true;
  }
  long long v = PyLong_AsLongLong(obj);
  if (v == -1 && PyErr_Occurred()) {
    // For a TypeError, the same text is raised again behind "argument 'seed': ", and the original
    // exception's cause is kept.
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) return false;  // OverflowError passes unchanged
    PyObject *type, *value, *tb;
    PyErr_Fetch(&type, &value, &tb);
    PyErr_NormalizeException(&type, &value, &tb);
    Owned t = Owned::steal(type), e = Owned::steal(value), trace = Owned::steal(tb);
    Owned text = Owned::steal(PyObject_Str(e.get()));
    std::string_view message;
    if (text.empty() || !utf8_view(text.get(), message)) return false;
    Owned cause = Owned::steal(PyException_GetCause(e.get()));
    std::string full = "argument 'seed': " + std::string(message);
    Owned arg = Owned::steal(PyUnicode_FromStringAndSize(full.data(), static_cast<Py_ssize_t>(full.size())));
    if (arg.empty()) return false;
    Owned fresh = Owned::steal(PyObject_CallFunctionObjArgs(PyExc_TypeError, arg.get(), nullptr));
    if (fresh.empty()) return false;
    PyException_SetCause(fresh.get(), cause.release());  // steals; null leaves no cause
    PyErr_SetObject(PyExc_TypeError, fresh.get());
    return false;
  }
  // A negative seed keeps its bits: -1 becomes 2^64-1.
  out = static_cast<uint64_t>(v);
  return true;
}

PyObject* finish(Outcome&& outcome) noexcept {
  // This is the signal-handler case described in the header: the pending exception is returned as
  // it stands.
  if (PyErr_Occurred()) return nullptr;
  switch (outcome.kind()) {
    case Outcome::Kind::kResult:
      return outcome.release();
    case Outcome::Kind::kError: {
      // A message may quote a Starlark string that is not UTF-8 (fail(chr(0xD800))):
      // its stray bytes are shown escaped, as \xNN, instead of hiding the error.
      const std::string& text = outcome.text();
      // backslashreplace keeps the decode from failing, so an error is always raised unless
      // allocation fails.
      Owned arg = Owned::steal(
          PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "backslashreplace"));
      if (!arg.empty()) PyErr_SetObject(PyExc_ValueError, arg.get());
      return nullptr;
    }
    case Outcome::Kind::kPending:
      // None is set (checked above): a body that reports one without it has a fault.
      return raise_internal_failure("a failure was reported without its exception");
    case Outcome::Kind::kFault:
      return raise_internal_failure(outcome.text().c_str());
  }
  // Reached only by a kind outside the enumerators handled above.
  return raise_internal_failure(nullptr);
}

PyObject* raise_internal_failure(const char* what) {
  const char* text = what && *what ? what : "internal failure in native code";
  std::fprintf(stderr, "kestrune_sdk._native: internal failure: %s\n", text);
  PyObject* type = internal_failure_type();
  // If the type cannot be made, the exception from its creation is the one left set.
  if (!type) return nullptr;
  PyErr_SetString(type, text);
  return nullptr;
}

}  // namespace kestrune::py

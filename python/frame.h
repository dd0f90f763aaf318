// The frame every module function runs through: argument parsing with the exact
// TypeError texts, the seed rule, and the one translation boundary that turns a
// body's outcome into the Python result. C++ exceptions never cross it.
#pragma once

#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "outcome.h"
#include "py.h"

namespace kestrune::py {

struct Signature {
  const char* name;
  const char* const* params;
  int nparams;
  int nrequired;
};

// Places positional and keyword arguments into `slots` (borrowed; empty slots of
// optional parameters get None). False with TypeError set.
bool parse_args(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                PyObject** slots);

// The seed argument: None means no seed; an integer by __index__ as signed 64 bits,
// used by its bits. False with TypeError or OverflowError set.
bool read_seed(PyObject* obj, std::optional<uint64_t>& out);

// The frame's one exit: the outcome as the interpreter's result, a new
// reference or null with the exception set. An exception still set when a body
// ends was raised by a signal handler while an operation polled for it (the
// operation then gave up): that exception is what the caller sees.
PyObject* finish(Outcome&& outcome) noexcept;

// Runs a function body to its outcome. A C++ exception that escapes it is an
// internal fault; exhausted memory is MemoryError, as in Python's own containers.
template <class Body>
Outcome run_guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
    return Outcome::pending();
  } catch (const std::exception& e) {
    return Outcome::fault(e.what());
  } catch (...) {
    return Outcome::fault({});
  }
}

// A body run and its outcome finished: what a trampoline returns.
template <class Body>
PyObject* run(Body&& body) noexcept {
  return finish(run_guarded(std::forward<Body>(body)));
}

// Reports an internal failure on standard error and raises InternalFailure;
// returns null for the caller to pass on.
PyObject* raise_internal_failure(const char* what);

}  // namespace kestrune::py

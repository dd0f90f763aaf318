// The frame every module function runs through: argument parsing with the exact
// TypeError texts, the seed rule, and the one translation boundary that turns the
// kit's failures into Python exceptions. C++ exceptions never cross it.
#pragma once

#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <string>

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

// Raises ValueError with one text argument; returns null for the caller to pass on.
PyObject* raise_value_error(const std::string& text);
// Reports an internal failure on standard error and raises InternalFailure.
PyObject* raise_internal_failure(const char* what);

// Runs a function body, turning any escaping C++ exception into InternalFailure;
// exhausted memory is MemoryError, as in Python's own containers.
template <class Body>
PyObject* guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  } catch (const std::exception& e) {
    return raise_internal_failure(e.what());
  } catch (...) {
    return raise_internal_failure(nullptr);
  }
}

}  // namespace kestrune::py

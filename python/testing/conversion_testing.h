// The test-only `_conversion_testing` module, split by record family so that its
// instantiations compile in parallel: each file contributes one method table, and
// the module's exec slot adds them all.
#pragma once

#include "convert.h"
#include "frame.h"

namespace kestrune::py::conversion_testing {

// Reads the argument into a T with `read`, a reading error being the result,
// and gives `then(record)`: the shape of this module's functions.
template <class T, class Read, class Then>
PyObject* read_then(PyObject* module, PyObject* arg, Read read, Then then) {
  StateScope scope(module);
  return run([&]() -> Outcome {
    T record{};
    ReadState st;
    if (!read(arg, record, st)) return read_failure(st);
    return then(record);
  });
}

// The argument read in place, as the module functions read a record.
inline constexpr auto kInPlace = [](PyObject* arg, auto& out, ReadState& st) {
  return py_read(arg, out, st);
};
// Read as a union or a flattened holder hands a record over: the argument
// buffered first, then read by the tree's rules.
inline constexpr auto kBuffered = [](PyObject* arg, auto& out, ReadState& st) {
  serde::Value tree;
  return buffer(arg, tree, st) && serde::read_value(tree, out, st);
};

// Reads the argument as a T and writes it back (Json: as compact JSON text).
template <class T, bool Json>
PyObject* round_trip(PyObject* module, PyObject* arg) {
  return read_then<T>(module, arg, kInPlace, [](T& record) {
    if constexpr (Json) {
      std::string text = serde::to_json(record);
      return Outcome::steal(
          PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
    } else {
      return Outcome::steal(py_write(record));
    }
  });
}

template <class T>
PyObject* buffered_round_trip(PyObject* module, PyObject* arg) {
  return read_then<T>(module, arg, kBuffered,
                      [](T& record) { return Outcome::steal(py_write(record)); });
}

#define KESTRUNE_ROUND_TRIP(name, T)                                                        \
  {#name, ::kestrune::py::conversion_testing::round_trip<T, false>, METH_O, nullptr}, {     \
    "json_" #name, ::kestrune::py::conversion_testing::round_trip<T, true>, METH_O, nullptr \
  }

// Each ends with the null entry.
extern PyMethodDef kRecordMethods[];      // records of the conversion layer itself
extern PyMethodDef kCompletionMethods[];  // agent completion records and their holders
extern PyMethodDef kInputMethods[];       // function inputs, schemas and expressions
extern PyMethodDef kAgentMethods[];       // agent kinds and their attachments

}  // namespace kestrune::py::conversion_testing

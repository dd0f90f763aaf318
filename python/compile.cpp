// Function definitions compiled for an input: validation against the schema,
// the tasks, the output length, the input split and the input merge.
#include "convert.h"
#include "function_forms.h"
#include "functions.h"
#include "functions/expression/scope.h"
#include "functions/function.h"

namespace kestrune::py {
namespace {

using functions::expression::InputValue;
using functions::function::Function;

// A pending signal stops a long evaluation; the handler's exception
// (KeyboardInterrupt for Ctrl-C) stays set, and the frame's exit hands it to
// the caller in place of the evaluation's error.
bool signal_pending() {
  // Sticky: once a handler raised, every later poll of the same run stops too,
  // even where a caller set an evaluation's failure aside.
  return PyErr_Occurred() != nullptr || PyErr_CheckSignals() != 0;
}

[[maybe_unused]] const bool kInterruptInstalled =
    (functions::expression::set_interrupt_check(signal_pending), true);

// The function, then the input: the first that fails to read is the outcome.
template <class Input>
bool read_arguments(PyObject* const* slots, Function& function, Input& input, ReadState& st) {
  return py_read(slots[0], function, st) && py_read(slots[1], input, st);
}

template <class T>
Outcome write_optional(const std::optional<T>& x) {
  if (!x) return Outcome::none();
  return Outcome::steal(py_write(*x));
}

}  // namespace

Outcome validate_function_input(PyObject* const* slots) {
  Function function;
  InputValue input;
  ReadState st;
  if (!read_arguments(slots, function, input, st)) return read_failure(st);
  std::optional<bool> valid = function.validate_input(input);
  if (!valid) return Outcome::none();
  return Outcome::steal(PyBool_FromLong(*valid));
}

Outcome compile_function_tasks(PyObject* const* slots) {
  Function function;
  InputValue input;
  ReadState st;
  if (!read_arguments(slots, function, input, st)) return read_failure(st);
  auto tasks = std::move(function).compile_tasks(input);
  if (!tasks) return Outcome::error(tasks.error().display());
  return Outcome::steal(py_write(*tasks));
}

Outcome compile_function_output_length(PyObject* const* slots) {
  Function function;
  InputValue input;
  ReadState st;
  if (!read_arguments(slots, function, input, st)) return read_failure(st);
  auto length = std::move(function).compile_output_length(input);
  if (!length) return Outcome::error(length.error().display());
  if (!*length) return Outcome::none();
  return Outcome::steal(PyLong_FromUnsignedLongLong(**length));
}

Outcome compile_function_input_split(PyObject* const* slots) {
  Function function;
  InputValue input;
  ReadState st;
  if (!read_arguments(slots, function, input, st)) return read_failure(st);
  auto split = std::move(function).compile_input_split(input);
  if (!split) return Outcome::error(split.error().display());
  return write_optional(*split);
}

Outcome compile_function_input_merge(PyObject* const* slots) {
  Function function;
  functions::expression::InputArray inputs;
  ReadState st;
  if (!read_arguments(slots, function, inputs, st)) return read_failure(st);
  InputValue input{std::move(inputs)};
  auto merged = std::move(function).compile_input_merge(input);
  if (!merged) return Outcome::error(merged.error().display());
  return write_optional(*merged);
}

}  // namespace kestrune::py

namespace kestrune {

KESTRUNE_FUNCTION_FORMS()

}  // namespace kestrune

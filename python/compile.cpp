// Function definitions compiled for an input: validation against the schema,
// the tasks, the output length, the input split and the input merge.
#include "convert.h"
#include "frame.h"
#include "function_forms.h"
#include "functions.h"
#include "functions/expression/scope.h"
#include "functions/function.h"

namespace kestrune::py {
namespace {

using functions::expression::ExpressionError;
using functions::expression::InputValue;
using functions::function::Function;

// A pending signal stops a long evaluation; its exception (KeyboardInterrupt
// for Ctrl-C) stays set and is what the caller sees.
bool signal_pending() {
  // Sticky: once a handler raised, every later poll of the same run stops too,
  // even where a caller set an evaluation's failure aside.
  return PyErr_Occurred() != nullptr || PyErr_CheckSignals() != 0;
}

[[maybe_unused]] const bool kInterruptInstalled =
    (functions::expression::set_interrupt_check(signal_pending), true);

// The evaluation error as ValueError, unless a signal ended the evaluation.
PyObject* raise_expression_error(const ExpressionError& error) {
  if (PyErr_Occurred()) return nullptr;
  return raise_value_error(error.display());
}

bool read_arguments(PyObject* const* slots, Function& function, InputValue& input) {
  ReadState st;
  if (!py_read(slots[0], function, st) || !py_read(slots[1], input, st)) {
    raise_value_error(st.error);
    return false;
  }
  return true;
}

template <class T>
PyObject* write_optional(const std::optional<T>& x) {
  if (!x) Py_RETURN_NONE;
  return py_write(*x);
}

}  // namespace

PyObject* validate_function_input(PyObject* const* slots) {
  Function function;
  InputValue input;
  if (!read_arguments(slots, function, input)) return nullptr;
  std::optional<bool> valid = function.validate_input(input);
  if (!valid) Py_RETURN_NONE;
  return PyBool_FromLong(*valid);
}

PyObject* compile_function_tasks(PyObject* const* slots) {
  Function function;
  InputValue input;
  if (!read_arguments(slots, function, input)) return nullptr;
  auto tasks = std::move(function).compile_tasks(input);
  if (!tasks) return raise_expression_error(tasks.error());
  return py_write(*tasks);
}

PyObject* compile_function_output_length(PyObject* const* slots) {
  Function function;
  InputValue input;
  if (!read_arguments(slots, function, input)) return nullptr;
  auto length = std::move(function).compile_output_length(input);
  if (!length) return raise_expression_error(length.error());
  if (!*length) Py_RETURN_NONE;
  return PyLong_FromUnsignedLongLong(**length);
}

PyObject* compile_function_input_split(PyObject* const* slots) {
  Function function;
  InputValue input;
  if (!read_arguments(slots, function, input)) return nullptr;
  auto split = std::move(function).compile_input_split(input);
  if (!split) return raise_expression_error(split.error());
  return write_optional(*split);
}

PyObject* compile_function_input_merge(PyObject* const* slots) {
  Function function;
  functions::expression::InputArray inputs;
  ReadState st;
  if (!py_read(slots[0], function, st) || !py_read(slots[1], inputs, st))
    return raise_value_error(st.error);
  InputValue input{std::move(inputs)};
  auto merged = std::move(function).compile_input_merge(input);
  if (!merged) return raise_expression_error(merged.error());
  return write_optional(*merged);
}

}  // namespace kestrune::py

namespace kestrune {

KESTRUNE_FUNCTION_FORMS()

}  // namespace kestrune

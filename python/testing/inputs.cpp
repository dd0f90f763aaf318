// Function inputs, input schemas and expressions for the `_conversion_testing`
// module.
#include "conversion_testing.h"
#include "functions/expression/expression.h"
#include "functions/expression/input_schema.h"
#include "functions/expression/input_value.h"
#include "functions/expression/params.h"

namespace kestrune::py::conversion_testing {
namespace {

namespace expression = functions::expression;

// An input value read only by the general reading, which the one pass must match.
PyObject* general_input_value(PyObject* module, PyObject* arg) {
  // `read_then` supplies the state scope and the error wrapper. Only the reader differs from
  // `input_value`, so tests can compare the two readings with the same write.
  return read_then<expression::InputValue>(
      module, arg,
      [](PyObject* a, expression::InputValue& out, ReadState& st) {
        return py_read_input_value_general(a, out, st);
      },
      [](expression::InputValue& value) { return Outcome::steal(py_write(value)); });
}

// (schema, value) -> whether the value matches the schema.
PyObject* validate_input(PyObject* module, PyObject* args) {
  // The scope is held for the whole call, as in `read_then`, whose one-argument shape can't take a
  // tuple of two.
  StateScope scope(module);
  return run([&]() -> Outcome {
    PyObject *schema_obj, *value_obj;
    // Any count other than two fails. Unpacking has already raised the Python error, so the
    // outcome is pending and no new error is set.
    if (!PyArg_UnpackTuple(args, "validate_input", 2, 2, &schema_obj, &value_obj))
      return Outcome::pending();
    expression::InputSchema schema;
    expression::InputValue value;
    ReadState st;
    // The schema is read first. A bad schema is reported without the value ever being read,
    // through the one shared `ReadState`.
    if (!py_read(schema_obj, schema, st) || !py_read(value_obj, value, st)) return read_failure(st);
    return Outcome::steal(PyBool_FromLong(schema.validate_input(value)));
  });
}

}  // namespace

// Each `KESTRUNE_ROUND_TRIP` adds two entries, `name` and `json_name`. The `buffered_` entries
// read the same types through a `serde::Value` tree first, so both reading paths are tested.
PyMethodDef kInputMethods[] = {
    KESTRUNE_ROUND_TRIP(input_value, expression::InputValue),
    {"general_input_value", general_input_value, METH_O, nullptr},
    {"buffered_input_value", buffered_round_trip<expression::InputValue>, METH_O, nullptr},
    KESTRUNE_ROUND_TRIP(input_schema, expression::InputSchema),
    {"object_input_schema", buffered_round_trip<expression::ObjectInputSchema>, METH_O, nullptr},
    {"validate_input", validate_input, METH_VARARGS, nullptr},
    KESTRUNE_ROUND_TRIP(expression, expression::Expression),
    KESTRUNE_ROUND_TRIP(special, expression::Special),
    {"buffered_expression", buffered_round_trip<expression::Expression>, METH_O, nullptr},
    {"buffered_special", buffered_round_trip<expression::Special>, METH_O, nullptr},
    KESTRUNE_ROUND_TRIP(text_field, expression::WithExpression<std::string>),
    KESTRUNE_ROUND_TRIP(optional_text_field,
                        expression::WithExpression<std::optional<std::string>>),
    KESTRUNE_ROUND_TRIP(task_output, expression::TaskOutputOwned),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace kestrune::py::conversion_testing

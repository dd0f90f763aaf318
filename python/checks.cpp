// Quality checks of function definitions and placeholder field sets. From
// Python they always run unseeded, on fresh operating-system entropy.
#include "convert.h"
#include "frame.h"
#include "functions.h"
#include "functions/check/check_scalar_fields.h"

namespace kestrune::py {
namespace {

// None on success; the check's message as ValueError otherwise.
PyObject* verdict(const std::optional<std::string>& message) {
  if (message) return raise_value_error(*message);
  Py_RETURN_NONE;
}

}  // namespace

PyObject* check_scalar_fields(PyObject* const* slots) {
  functions::check::ScalarFieldsValidation fields;
  ReadState st;
  if (!py_read(slots[0], fields, st)) return raise_value_error(st.error);
  return verdict(functions::check::check_scalar_fields(std::move(fields), std::nullopt));
}

}  // namespace kestrune::py

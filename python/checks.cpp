// Quality checks of function definitions and placeholder field sets. From
// Python they always run unseeded, on fresh operating-system entropy.
#include "convert.h"
#include "frame.h"
#include "function_forms.h"
#include "functions.h"
#include "functions/alpha_scalar/check/branch.h"
#include "functions/alpha_scalar/check/leaf.h"
#include "functions/alpha_vector/check/branch.h"
#include "functions/alpha_vector/check/leaf.h"
#include "functions/check/check_scalar_fields.h"
#include "functions/check/check_vector_fields.h"

namespace kestrune::py {
namespace {

// None on success; the check's message as ValueError otherwise. A signal that
// stopped the check leaves its exception set, and that is what the caller sees.
PyObject* verdict(const std::optional<std::string>& message) {
  if (PyErr_Occurred()) return nullptr;
  if (message) return raise_value_error(*message);
  Py_RETURN_NONE;
}

// A branch check's arguments: the function, then None or a mapping of children.
template <class Function>
bool read_branch(PyObject* const* slots, Function& function,
                 std::optional<functions::check::FullChildren>& children) {
  ReadState st;
  if (!py_read(slots[0], function, st)) return raise_value_error(st.error), false;
  if (slots[1] == Py_None) return true;
  children.emplace();
  if (!py_read(slots[1], *children, st)) return raise_value_error(st.error), false;
  return true;
}

}  // namespace

PyObject* check_scalar_fields(PyObject* const* slots) {
  functions::check::ScalarFieldsValidation fields;
  ReadState st;
  if (!py_read(slots[0], fields, st)) return raise_value_error(st.error);
  return verdict(functions::check::check_scalar_fields(std::move(fields), std::nullopt));
}

PyObject* check_vector_fields(PyObject* const* slots) {
  functions::check::VectorFieldsValidation fields;
  ReadState st;
  if (!py_read(slots[0], fields, st)) return raise_value_error(st.error);
  return verdict(functions::check::check_vector_fields(std::move(fields), std::nullopt));
}

PyObject* alpha_check_leaf_scalar_function(PyObject* const* slots) {
  functions::alpha_scalar::RemoteFunction function;
  ReadState st;
  if (!py_read(slots[0], function, st)) return raise_value_error(st.error);
  return verdict(
      functions::alpha_scalar::check::check_alpha_leaf_scalar_function(function, std::nullopt));
}

PyObject* alpha_check_leaf_vector_function(PyObject* const* slots) {
  functions::alpha_vector::RemoteFunction function;
  ReadState st;
  if (!py_read(slots[0], function, st)) return raise_value_error(st.error);
  return verdict(
      functions::alpha_vector::check::check_alpha_leaf_vector_function(function, std::nullopt));
}

PyObject* alpha_check_branch_scalar_function(PyObject* const* slots) {
  functions::alpha_scalar::RemoteFunction function;
  std::optional<functions::check::FullChildren> children;
  if (!read_branch(slots, function, children)) return nullptr;
  return verdict(functions::alpha_scalar::check::check_alpha_branch_scalar_function(
      function, children ? &*children : nullptr, std::nullopt));
}

PyObject* alpha_check_branch_vector_function(PyObject* const* slots) {
  functions::alpha_vector::RemoteFunction function;
  std::optional<functions::check::FullChildren> children;
  if (!read_branch(slots, function, children)) return nullptr;
  return verdict(functions::alpha_vector::check::check_alpha_branch_vector_function(
      function, children ? &*children : nullptr, std::nullopt));
}

}  // namespace kestrune::py

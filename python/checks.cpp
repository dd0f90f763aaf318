// Quality checks of function definitions and placeholder field sets. From
// Python they always run unseeded, on fresh operating-system entropy.
#include "convert.h"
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

// None on success, else the check's message as the error. A signal that
// stopped the check leaves its exception set, and the frame's exit hands that
// to the caller instead.
Outcome verdict(std::optional<std::string> message) {
  if (message) return Outcome::error(std::move(*message));
  return Outcome::none();
}

// A branch check's arguments: the function, then None or a mapping of children.
template <class Function>
bool read_branch(PyObject* const* slots, Function& function,
                 std::optional<functions::check::FullChildren>& children, ReadState& st) {
  if (!py_read(slots[0], function, st)) return false;
  return slots[1] == Py_None || py_read(slots[1], children.emplace(), st);
}

}  // namespace

Outcome check_scalar_fields(PyObject* const* slots) {
  functions::check::ScalarFieldsValidation fields;
  ReadState st;
  if (!py_read(slots[0], fields, st)) return read_failure(st);
  return verdict(functions::check::check_scalar_fields(std::move(fields), std::nullopt));
}

Outcome check_vector_fields(PyObject* const* slots) {
  functions::check::VectorFieldsValidation fields;
  ReadState st;
  if (!py_read(slots[0], fields, st)) return read_failure(st);
  return verdict(functions::check::check_vector_fields(std::move(fields), std::nullopt));
}

Outcome alpha_check_leaf_scalar_function(PyObject* const* slots) {
  functions::alpha_scalar::RemoteFunction function;
  ReadState st;
  if (!py_read(slots[0], function, st)) return read_failure(st);
  return verdict(
      functions::alpha_scalar::check::check_alpha_leaf_scalar_function(function, std::nullopt));
}

Outcome alpha_check_leaf_vector_function(PyObject* const* slots) {
  functions::alpha_vector::RemoteFunction function;
  ReadState st;
  if (!py_read(slots[0], function, st)) return read_failure(st);
  return verdict(
      functions::alpha_vector::check::check_alpha_leaf_vector_function(function, std::nullopt));
}

Outcome alpha_check_branch_scalar_function(PyObject* const* slots) {
  functions::alpha_scalar::RemoteFunction function;
  std::optional<functions::check::FullChildren> children;
  ReadState st;
  if (!read_branch(slots, function, children, st)) return read_failure(st);
  return verdict(functions::alpha_scalar::check::check_alpha_branch_scalar_function(
      function, children ? &*children : nullptr, std::nullopt));
}

Outcome alpha_check_branch_vector_function(PyObject* const* slots) {
  functions::alpha_vector::RemoteFunction function;
  std::optional<functions::check::FullChildren> children;
  ReadState st;
  if (!read_branch(slots, function, children, st)) return read_failure(st);
  return verdict(functions::alpha_vector::check::check_alpha_branch_vector_function(
      function, children ? &*children : nullptr, std::nullopt));
}

}  // namespace kestrune::py

// Agent and swarm definitions: validation and their content-addressed IDs.
#include "frame.h"
#include "functions.h"

namespace kestrune::py {

PyObject* validate_agent(PyObject* const*) { return raise_not_implemented("validate_agent"); }
PyObject* validate_swarm(PyObject* const*) { return raise_not_implemented("validate_swarm"); }

}  // namespace kestrune::py

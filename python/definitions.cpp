// Definitions and IDs: agents, swarms, prompts and candidate responses.
#include "frame.h"
#include "functions.h"

namespace kestrune::py {

PyObject* validate_agent(PyObject* const*) { return raise_not_implemented("validate_agent"); }
PyObject* validate_swarm(PyObject* const*) { return raise_not_implemented("validate_swarm"); }
PyObject* prompt_id(PyObject* const*) { return raise_not_implemented("prompt_id"); }
PyObject* vector_response_id(PyObject* const*) { return raise_not_implemented("vector_response_id"); }

}  // namespace kestrune::py

// The bodies of the module's functions: each reads its argument slots (already
// parsed, borrowed), calls one operation and returns a new reference, or null with
// a Python exception set.
#pragma once

#include "py.h"

namespace kestrune::py {

using Body = PyObject* (*)(PyObject* const* slots);

// Definitions and IDs.
PyObject* validate_agent(PyObject* const* slots);
PyObject* validate_swarm(PyObject* const* slots);
PyObject* prompt_id(PyObject* const* slots);
PyObject* vector_response_id(PyObject* const* slots);

// Function compilation.
PyObject* validate_function_input(PyObject* const* slots);
PyObject* compile_function_tasks(PyObject* const* slots);
PyObject* compile_function_output_length(PyObject* const* slots);
PyObject* compile_function_input_split(PyObject* const* slots);
PyObject* compile_function_input_merge(PyObject* const* slots);

// Agent completions.
PyObject* agent_completion_chunk_merged(PyObject* const* slots);
PyObject* agent_completion_chunk_normalized(PyObject* const* slots);
PyObject* agent_completion_chunk_to_unary(PyObject* const* slots);
PyObject* normalize_agent_completion_for_tests(PyObject* const* slots);
PyObject* generate_agent_completion_chunk(PyObject* const* slots);

// Vector completions.
PyObject* vector_completion_chunk_merged(PyObject* const* slots);
PyObject* vector_completion_chunk_normalized(PyObject* const* slots);
PyObject* vector_completion_chunk_to_unary(PyObject* const* slots);
PyObject* normalize_vector_completion_for_tests(PyObject* const* slots);
PyObject* generate_vector_completion_chunk(PyObject* const* slots);

// Quality checks.
PyObject* check_scalar_fields(PyObject* const* slots);
PyObject* check_vector_fields(PyObject* const* slots);
PyObject* alpha_check_leaf_scalar_function(PyObject* const* slots);
PyObject* alpha_check_branch_scalar_function(PyObject* const* slots);
PyObject* alpha_check_leaf_vector_function(PyObject* const* slots);
PyObject* alpha_check_branch_vector_function(PyObject* const* slots);

// Function executions.
PyObject* function_execution_chunk_merged(PyObject* const* slots);
PyObject* function_execution_chunk_normalized(PyObject* const* slots);
PyObject* function_execution_chunk_to_unary(PyObject* const* slots);
PyObject* normalize_function_execution_for_tests(PyObject* const* slots);
PyObject* generate_function_execution_chunk(PyObject* const* slots);

// Function profile computations.
PyObject* function_profile_computation_chunk_merged(PyObject* const* slots);
PyObject* function_profile_computation_chunk_normalized(PyObject* const* slots);
PyObject* function_profile_computation_chunk_to_unary(PyObject* const* slots);
PyObject* normalize_function_profile_computation_for_tests(PyObject* const* slots);
PyObject* generate_function_profile_computation_chunk(PyObject* const* slots);

}  // namespace kestrune::py

// The bodies of the module's functions: each reads its argument slots (already
// parsed, borrowed), calls one operation and ends with its outcome, which the
// function table's trampoline alone turns into the Python result.
#pragma once

#include "outcome.h"

namespace kestrune::py {

using Body = Outcome (*)(PyObject* const* slots);

// Definitions and IDs.
Outcome validate_agent(PyObject* const* slots);
Outcome validate_swarm(PyObject* const* slots);
Outcome prompt_id(PyObject* const* slots);
Outcome vector_response_id(PyObject* const* slots);

// Function compilation.
Outcome validate_function_input(PyObject* const* slots);
Outcome compile_function_tasks(PyObject* const* slots);
Outcome compile_function_output_length(PyObject* const* slots);
Outcome compile_function_input_split(PyObject* const* slots);
Outcome compile_function_input_merge(PyObject* const* slots);

// Agent completions.
Outcome agent_completion_chunk_merged(PyObject* const* slots);
Outcome agent_completion_chunk_normalized(PyObject* const* slots);
Outcome agent_completion_chunk_to_unary(PyObject* const* slots);
Outcome normalize_agent_completion_for_tests(PyObject* const* slots);
Outcome generate_agent_completion_chunk(PyObject* const* slots);

// Vector completions.
Outcome vector_completion_chunk_merged(PyObject* const* slots);
Outcome vector_completion_chunk_normalized(PyObject* const* slots);
Outcome vector_completion_chunk_to_unary(PyObject* const* slots);
Outcome normalize_vector_completion_for_tests(PyObject* const* slots);
Outcome generate_vector_completion_chunk(PyObject* const* slots);

// Quality checks.
Outcome check_scalar_fields(PyObject* const* slots);
Outcome check_vector_fields(PyObject* const* slots);
Outcome alpha_check_leaf_scalar_function(PyObject* const* slots);
Outcome alpha_check_branch_scalar_function(PyObject* const* slots);
Outcome alpha_check_leaf_vector_function(PyObject* const* slots);
Outcome alpha_check_branch_vector_function(PyObject* const* slots);

// Function executions.
Outcome function_execution_chunk_merged(PyObject* const* slots);
Outcome function_execution_chunk_normalized(PyObject* const* slots);
Outcome function_execution_chunk_to_unary(PyObject* const* slots);
Outcome normalize_function_execution_for_tests(PyObject* const* slots);
Outcome generate_function_execution_chunk(PyObject* const* slots);

// Function profile computations.
Outcome function_profile_computation_chunk_merged(PyObject* const* slots);
Outcome function_profile_computation_chunk_normalized(PyObject* const* slots);
Outcome function_profile_computation_chunk_to_unary(PyObject* const* slots);
Outcome normalize_function_profile_computation_for_tests(PyObject* const* slots);
Outcome generate_function_profile_computation_chunk(PyObject* const* slots);

}  // namespace kestrune::py

// The function profile computation functions: merging chunks, reading one
// back, converting to the unary record, normalising its usage for tests, and
// random chunks.
#include "agent_inline.h"
#include "completion_forms.h"
#include "execution_forms.h"
#include "functions.h"
#include "functions/profiles/computations/response/arbitrary.h"
#include "functions/profiles/computations/response/streaming/function_profile_computation_chunk.h"
#include "functions/profiles/computations/response/unary/function_profile_computation.h"
#include "random_chunk.h"
#include "response_chunks.h"

namespace kestrune::py {
namespace {

using functions::profiles::computations::response::streaming::FunctionProfileComputationChunk;
using functions::profiles::computations::response::unary::FunctionProfileComputation;

}  // namespace

// Thin wrappers that instantiate the shared chunk helpers with the profile computation types.
Outcome function_profile_computation_chunk_merged(PyObject* const* slots) {
  return chunk_merged<FunctionProfileComputationChunk>(slots);
}

Outcome function_profile_computation_chunk_normalized(PyObject* const* slots) {
  return chunk_normalized<FunctionProfileComputationChunk>(slots);
}

Outcome function_profile_computation_chunk_to_unary(PyObject* const* slots) {
  // The unary record type comes first and the chunk type second, the same order the other unary
  // conversions use.
  return chunk_to_unary<FunctionProfileComputation, FunctionProfileComputationChunk>(slots);
}

Outcome normalize_function_profile_computation_for_tests(PyObject* const* slots) {
  // Works on the unary record, not on a chunk.
  return normalized_for_tests<FunctionProfileComputation>(slots);
}

// Only the first slot is passed on: the seed, the table's single parameter for this function,
// which is optional there.
Outcome generate_function_profile_computation_chunk(PyObject* const* slots) {
  return random_chunk<FunctionProfileComputationChunk>(slots[0]);
}

}  // namespace kestrune::py

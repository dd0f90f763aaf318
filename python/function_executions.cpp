// The function execution functions: merging chunks, reading one back,
// converting to the unary record, normalising it for tests, and random chunks.
#include "agent_inline.h"
#include "completion_forms.h"
#include "execution_forms.h"
#include "functions.h"
#include "functions/executions/response/arbitrary.h"
#include "functions/executions/response/streaming/function_execution_chunk.h"
#include "functions/executions/response/unary/function_execution.h"
#include "random_chunk.h"
#include "response_chunks.h"

namespace kestrune::py {
namespace {

using functions::executions::response::streaming::FunctionExecutionChunk;
using functions::executions::response::unary::FunctionExecution;

}  // namespace

// Each body hands its slots to a shared template instantiated for the streaming chunk or the unary
// execution record; the bodies add no logic of their own.
Outcome function_execution_chunk_merged(PyObject* const* slots) {
  return chunk_merged<FunctionExecutionChunk>(slots);
}

Outcome function_execution_chunk_normalized(PyObject* const* slots) {
  return chunk_normalized<FunctionExecutionChunk>(slots);
}

Outcome function_execution_chunk_to_unary(PyObject* const* slots) {
  return chunk_to_unary<FunctionExecution, FunctionExecutionChunk>(slots);
}

Outcome normalize_function_execution_for_tests(PyObject* const* slots) {
  return normalized_for_tests<FunctionExecution>(slots);
}

// Only the first slot is passed on; the function takes no other arguments here.
Outcome generate_function_execution_chunk(PyObject* const* slots) {
  return random_chunk<FunctionExecutionChunk>(slots[0]);
}

}  // namespace kestrune::py

namespace kestrune::serde::detail {

// These explicit instantiations are the definitions behind the extern declarations in
// execution_forms.h. Other files that include that header link to these copies instead of
// compiling the readers and writers again, so the template arguments here must match the
// declarations exactly.
template bool read_record_entries<py::forms::ExecutionChunk, py::PyNode, py::forms::PyEach>(
    py::forms::PyEach&&, py::forms::ExecutionChunk&, ReadState&, bool);
template bool read_record_entries<py::forms::Execution, py::PyNode, py::forms::PyEach>(
    py::forms::PyEach&&, py::forms::Execution&, ReadState&, bool);
template bool walk_fields<py::PySink, py::forms::ExecutionChunk>(const py::forms::ExecutionChunk&, py::PySink&,
                                                                  py::PySink::Map&);
template bool walk_fields<py::PySink, py::forms::Execution>(const py::forms::Execution&, py::PySink&,
                                                            py::PySink::Map&);

}  // namespace kestrune::serde::detail

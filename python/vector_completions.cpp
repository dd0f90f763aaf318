// The vector completion functions: merging chunks, reading one back, converting
// to the unary record, normalising it for tests, and random chunks.
#include "agent_inline.h"
#include "completion_forms.h"
#include "functions.h"
#include "random_chunk.h"
#include "response_chunks.h"
#include "vector/completions/response/arbitrary.h"
#include "vector/completions/response/streaming/vector_completion_chunk.h"
#include "vector/completions/response/unary/vector_completion.h"

namespace kestrune::py {
namespace {

using vector::completions::response::streaming::VectorCompletionChunk;
using vector::completions::response::unary::VectorCompletion;

}  // namespace

// `slots[0]` and `slots[1]` are the two chunks. The second is pushed into the first, and a push
// error such as an overflowing sum becomes the outcome.
Outcome vector_completion_chunk_merged(PyObject* const* slots) {
  return chunk_merged<VectorCompletionChunk>(slots);
}

Outcome vector_completion_chunk_normalized(PyObject* const* slots) {
  return chunk_normalized<VectorCompletionChunk>(slots);
}

// The chunk is moved into `VectorCompletion::from`, so it is not used after the conversion.
Outcome vector_completion_chunk_to_unary(PyObject* const* slots) {
  return chunk_to_unary<VectorCompletion, VectorCompletionChunk>(slots);
}

// This reads a unary `VectorCompletion`, not a chunk.
Outcome normalize_vector_completion_for_tests(PyObject* const* slots) {
  return normalized_for_tests<VectorCompletion>(slots);
}

// `slots[0]` is the seed. A bad seed gives the pending outcome, and a builder that runs out of
// bytes gives an error with its text.
Outcome generate_vector_completion_chunk(PyObject* const* slots) {
  return random_chunk<VectorCompletionChunk>(slots[0]);
}

}  // namespace kestrune::py

namespace kestrune {

// Explicit instantiations put the reading (from `PyNode`) and writing (to `PySink`) code for the
// vector agent chunk and unary forms in this file's object.
template bool serde::read_node<py::forms::VectorAgentChunk, py::PyNode>(
    const py::PyNode&, py::forms::VectorAgentChunk&, serde::ReadState&);
template bool serde::read_node<py::forms::VectorAgentUnary, py::PyNode>(
    const py::PyNode&, py::forms::VectorAgentUnary&, serde::ReadState&);
template PyObject* serde::walk<py::PySink, py::forms::VectorAgentChunk>(
    const py::forms::VectorAgentChunk&, py::PySink&);
template PyObject* serde::walk<py::PySink, py::forms::VectorAgentUnary>(
    const py::forms::VectorAgentUnary&, py::PySink&);

}  // namespace kestrune

namespace kestrune::serde::detail {

// The lower-level pieces for the agent forms are instantiated in the same way: record-entry
// reading over `PyEach` and field walking into a `PySink` map.
template bool read_record_entries<py::forms::AgentChunk, py::PyNode, py::forms::PyEach>(
    py::forms::PyEach&&, py::forms::AgentChunk&, ReadState&, bool);
template bool read_record_entries<py::forms::AgentUnary, py::PyNode, py::forms::PyEach>(
    py::forms::PyEach&&, py::forms::AgentUnary&, ReadState&, bool);
template bool walk_fields<py::PySink, py::forms::AgentChunk>(const py::forms::AgentChunk&,
                                                             py::PySink&, py::PySink::Map&);
template bool walk_fields<py::PySink, py::forms::AgentUnary>(const py::forms::AgentUnary&,
                                                             py::PySink&, py::PySink::Map&);

}  // namespace kestrune::serde::detail

// The agent completion functions: merging chunks, reading one back, converting
// to the unary record, normalising it for tests, and random chunks.
#include "agent/completions/response/arbitrary.h"
#include "agent/completions/response/streaming/agent_completion_chunk.h"
#include "agent/completions/response/unary/agent_completion.h"
#include "completion_forms.h"
#include "functions.h"
#include "random_chunk.h"
#include "response_chunks.h"

namespace kestrune::py {
namespace {

using agent::completions::response::streaming::AgentCompletionChunk;
using agent::completions::response::unary::AgentCompletion;

}  // namespace

// Forwards the argument slots to the shared chunk-merging template, instantiated for the agent
// completion chunk, and returns its outcome unchanged.
Outcome agent_completion_chunk_merged(PyObject* const* slots) {
  return chunk_merged<AgentCompletionChunk>(slots);
}

Outcome agent_completion_chunk_normalized(PyObject* const* slots) {
  return chunk_normalized<AgentCompletionChunk>(slots);
}

// The unary record type comes first in the template arguments and the chunk type second.
Outcome agent_completion_chunk_to_unary(PyObject* const* slots) {
  return chunk_to_unary<AgentCompletion, AgentCompletionChunk>(slots);
}

Outcome normalize_agent_completion_for_tests(PyObject* const* slots) {
  return normalized_for_tests<AgentCompletion>(slots);
}

// Only the first slot reaches the generator; any later slots are not read.
Outcome generate_agent_completion_chunk(PyObject* const* slots) {
  return random_chunk<AgentCompletionChunk>(slots[0]);
}

}  // namespace kestrune::py

namespace kestrune {

template bool py::py_read<agent::completions::response::Usage>(PyObject*,
                                                               agent::completions::response::Usage&,
                                                               serde::ReadState&);
template bool serde::read_node<agent::completions::response::Usage, py::PyNode>(
    const py::PyNode&, agent::completions::response::Usage&, serde::ReadState&);
template PyObject* serde::walk<py::PySink, agent::completions::response::Usage>(
    const agent::completions::response::Usage&, py::PySink&);
template bool py::py_read<remote::RemotePath>(PyObject*, remote::RemotePath&, serde::ReadState&);
template bool serde::read_node<remote::RemotePath, py::PyNode>(const py::PyNode&,
                                                               remote::RemotePath&,
                                                               serde::ReadState&);
template PyObject* serde::walk<py::PySink, remote::RemotePath>(const remote::RemotePath&,
                                                               py::PySink&);

}  // namespace kestrune

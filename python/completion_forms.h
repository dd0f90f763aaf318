// The completion records' Python forms that other families reach: the agent
// completion read and written in place inside its holder (a vector
// completion's per-agent entry, a reasoning summary), and the per-agent entries
// that every vector completion holds; usage and remote paths, which every
// response holds. Each is compiled once, in the first file whose functions read
// it, rather than again in every file whose records hold completions.
#pragma once

#include "agent/completions/response/streaming/agent_completion_chunk.h"
#include "agent/completions/response/unary/agent_completion.h"
#include "agent/completions/response/usage.h"
#include "agent_inline.h"
#include "convert.h"
#include "remote.h"
#include "vector/completions/response/streaming/agent_completion_chunk.h"
#include "vector/completions/response/unary/agent_completion.h"

namespace kestrune {
namespace py::forms {

using AgentChunk = agent::completions::response::streaming::AgentCompletionChunk;
using AgentUnary = agent::completions::response::unary::AgentCompletion;
using VectorAgentChunk = vector::completions::response::streaming::AgentCompletionChunk;
using VectorAgentUnary = vector::completions::response::unary::AgentCompletion;

}  // namespace py::forms

// In vector_completions.cpp.
namespace serde::detail {

extern template bool read_record_entries<py::forms::AgentChunk, py::PyNode, py::forms::PyEach>(
    py::forms::PyEach&&, py::forms::AgentChunk&, ReadState&, bool);
extern template bool read_record_entries<py::forms::AgentUnary, py::PyNode, py::forms::PyEach>(
    py::forms::PyEach&&, py::forms::AgentUnary&, ReadState&, bool);
extern template bool walk_fields<py::PySink, py::forms::AgentChunk>(const py::forms::AgentChunk&,
                                                                    py::PySink&, py::PySink::Map&);
extern template bool walk_fields<py::PySink, py::forms::AgentUnary>(const py::forms::AgentUnary&,
                                                                    py::PySink&, py::PySink::Map&);

}  // namespace serde::detail

extern template bool serde::read_node<py::forms::VectorAgentChunk, py::PyNode>(
    const py::PyNode&, py::forms::VectorAgentChunk&, serde::ReadState&);
extern template bool serde::read_node<py::forms::VectorAgentUnary, py::PyNode>(
    const py::PyNode&, py::forms::VectorAgentUnary&, serde::ReadState&);
extern template PyObject* serde::walk<py::PySink, py::forms::VectorAgentChunk>(
    const py::forms::VectorAgentChunk&, py::PySink&);
extern template PyObject* serde::walk<py::PySink, py::forms::VectorAgentUnary>(
    const py::forms::VectorAgentUnary&, py::PySink&);

// In agent_completions.cpp.
extern template bool py::py_read<agent::completions::response::Usage>(
    PyObject*, agent::completions::response::Usage&, serde::ReadState&);
extern template bool serde::read_node<agent::completions::response::Usage, py::PyNode>(
    const py::PyNode&, agent::completions::response::Usage&, serde::ReadState&);
extern template PyObject* serde::walk<py::PySink, agent::completions::response::Usage>(
    const agent::completions::response::Usage&, py::PySink&);
extern template bool py::py_read<remote::RemotePath>(PyObject*, remote::RemotePath&,
                                                     serde::ReadState&);
extern template bool serde::read_node<remote::RemotePath, py::PyNode>(const py::PyNode&,
                                                                      remote::RemotePath&,
                                                                      serde::ReadState&);
extern template PyObject* serde::walk<py::PySink, remote::RemotePath>(const remote::RemotePath&,
                                                                      py::PySink&);

}  // namespace kestrune

#include "agent_inline.h"

namespace kestrune {

template bool serde::read_value<agent::agent::InlineAgentWithFallbacks>(
    const serde::Value&, agent::agent::InlineAgentWithFallbacks&, serde::ReadState&);
template bool serde::read_value<swarm::InlineSwarmBase>(const serde::Value&,
                                                        swarm::InlineSwarmBase&, serde::ReadState&);
template PyObject* py::py_write<agent::agent::InlineAgentWithFallbacks>(
    const agent::agent::InlineAgentWithFallbacks&);
template PyObject* py::py_write<swarm::InlineSwarmBase>(const swarm::InlineSwarmBase&);

}  // namespace kestrune

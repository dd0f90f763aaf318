// The agents that responses carry: the resolved agent of a per-agent vector
// completion, and the inline swarm of a task profile. Their readers and writers
// reach into every agent kind, so they are compiled once, in agent_inline.cpp,
// rather than in every file that holds such responses.
#pragma once

#include "agent/agent.h"
#include "convert.h"
#include "swarm.h"

namespace kestrune {
namespace serde {

extern template bool read_value<agent::agent::InlineAgentWithFallbacks>(
    const Value&, agent::agent::InlineAgentWithFallbacks&, ReadState&);
extern template bool read_value<swarm::InlineSwarmBase>(const Value&, swarm::InlineSwarmBase&,
                                                        ReadState&);

}  // namespace serde

namespace py {

extern template PyObject* py_write<agent::agent::InlineAgentWithFallbacks>(
    const agent::agent::InlineAgentWithFallbacks&);
extern template PyObject* py_write<swarm::InlineSwarmBase>(const swarm::InlineSwarmBase&);

}  // namespace py
}  // namespace kestrune

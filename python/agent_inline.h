// The resolved agent that a per-agent vector completion carries, read from
// buffered content and written to Python. Its reader and writer reach into
// every agent kind, so they are compiled once, in agent_inline.cpp, rather
// than in every file that holds vector completions.
#pragma once

#include "agent/agent.h"
#include "convert.h"

namespace kestrune {
namespace serde {

extern template bool read_value<agent::agent::InlineAgentWithFallbacks>(
    const Value&, agent::agent::InlineAgentWithFallbacks&, ReadState&);

}  // namespace serde

namespace py {

extern template PyObject* py_write<agent::agent::InlineAgentWithFallbacks>(
    const agent::agent::InlineAgentWithFallbacks&);

}  // namespace py
}  // namespace kestrune

#include "agent_inline.h"

namespace kestrune {

template bool serde::read_value<agent::agent::InlineAgentWithFallbacks>(
    const serde::Value&, agent::agent::InlineAgentWithFallbacks&, serde::ReadState&);
template PyObject* py::py_write<agent::agent::InlineAgentWithFallbacks>(
    const agent::agent::InlineAgentWithFallbacks&);

}  // namespace kestrune

// The agents that responses carry: the resolved agent of a per-agent vector
// completion, and the inline swarm of a task profile; with them each agent
// kind's own forms, which definitions and responses reach alike, and the
// messages that agents and responses hold. Their readers and writers reach into
// every agent kind, so they are compiled once, in agent_inline.cpp, rather than
// in every file that holds agents.
#pragma once

#include "agent/agent.h"
#include "agent/agent_forms.h"
#include "agent/completions/message/message.h"
#include "convert.h"
#include "swarm.h"

namespace kestrune {
namespace py::forms {

// How a flattened member is handed its holder's leftover entries.
using PyEach = serde::detail::EachOf<PyNode>;

}  // namespace py::forms

// A kind's definition, read on its own (as a variant of a union) or flattened
// into its resolved agent, and its fields written into the holder's dict.
#define KESTRUNE_PY_AGENT_KIND_FORMS(EXTERN, Base)                                              \
  EXTERN template bool serde::read_node<Base, py::PyNode>(const py::PyNode&, Base&,             \
                                                          serde::ReadState&);                   \
  EXTERN template bool serde::detail::read_record_entries<Base, py::PyNode, py::forms::PyEach>( \
      py::forms::PyEach&&, Base&, serde::ReadState&, bool);                                     \
  EXTERN template bool serde::detail::walk_fields<py::PySink, Base>(const Base&, py::PySink&,   \
                                                                    py::PySink::Map&);

#define KESTRUNE_PY_AGENT_FORMS(EXTERN)                                                          \
  KESTRUNE_PY_AGENT_KIND_FORMS(EXTERN, agent::openrouter::agent::AgentBase)                      \
  KESTRUNE_PY_AGENT_KIND_FORMS(EXTERN, agent::claude_agent_sdk::agent::AgentBase)                \
  KESTRUNE_PY_AGENT_KIND_FORMS(EXTERN, agent::codex_sdk::agent::AgentBase)                       \
  KESTRUNE_PY_AGENT_KIND_FORMS(EXTERN, agent::mock::agent::AgentBase)                            \
  KESTRUNE_PY_AGENT_KIND_FORMS(EXTERN, agent::script::agent::AgentBase)                          \
  EXTERN template bool serde::read_value<agent::agent::InlineAgentWithFallbacks>(                \
      const serde::Value&, agent::agent::InlineAgentWithFallbacks&, serde::ReadState&);          \
  EXTERN template bool serde::read_value<swarm::InlineSwarmBase>(                                \
      const serde::Value&, swarm::InlineSwarmBase&, serde::ReadState&);                          \
  EXTERN template bool serde::read_node<agent::agent::InlineAgentWithFallbacks, py::PyNode>(     \
      const py::PyNode&, agent::agent::InlineAgentWithFallbacks&, serde::ReadState&);            \
  EXTERN template bool serde::read_node<swarm::InlineSwarmBase, py::PyNode>(                     \
      const py::PyNode&, swarm::InlineSwarmBase&, serde::ReadState&);                            \
  EXTERN template PyObject* serde::walk<py::PySink, agent::agent::InlineAgentWithFallbacks>(     \
      const agent::agent::InlineAgentWithFallbacks&, py::PySink&);                               \
  EXTERN template PyObject* serde::walk<py::PySink, swarm::InlineSwarmBase>(                     \
      const swarm::InlineSwarmBase&, py::PySink&);                                               \
  EXTERN template PyObject* py::py_write<agent::agent::InlineAgentWithFallbacks>(                \
      const agent::agent::InlineAgentWithFallbacks&);                                            \
  EXTERN template PyObject* py::py_write<swarm::InlineSwarmBase>(const swarm::InlineSwarmBase&); \
  EXTERN template bool serde::read_node<agent::completions::message::Message, py::PyNode>(       \
      const py::PyNode&, agent::completions::message::Message&, serde::ReadState&);              \
  EXTERN template PyObject* serde::walk<py::PySink, agent::completions::message::Message>(       \
      const agent::completions::message::Message&, py::PySink&);                                 \
  EXTERN template bool serde::read_node<agent::completions::message::RichContent, py::PyNode>(   \
      const py::PyNode&, agent::completions::message::RichContent&, serde::ReadState&);          \
  EXTERN template PyObject* serde::walk<py::PySink, agent::completions::message::RichContent>(   \
      const agent::completions::message::RichContent&, py::PySink&);

KESTRUNE_PY_AGENT_FORMS(extern)

}  // namespace kestrune

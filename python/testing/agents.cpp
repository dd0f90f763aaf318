// Agent kinds and their attachments for the `_conversion_testing` module, as
// the agent unions hand them over (buffered, then read by the tree's rules).
#include "agent/agent_forms.h"
#include "agent/claude_agent_sdk/agent.h"
#include "agent/codex_sdk/agent.h"
#include "agent/mock/agent.h"
#include "agent/openrouter/agent.h"
#include "agent/script/agent.h"
#include "conversion_testing.h"

namespace kestrune::py::conversion_testing {
namespace {

// A kind's definition resolved the way validate_agent resolves it.
template <class Base, class Agent>
PyObject* resolve_kind(PyObject* module, PyObject* arg) {
  return read_then<Base>(module, arg, kBuffered, [](Base& base) {
    base.prepare();
    if (auto error = base.validate()) return Outcome::error(std::move(*error));
    return Outcome::steal(py_write(Agent::make(std::move(base))));
  });
}

}  // namespace

#define KIND(name, ns)                                                                      \
  {#name "_agent_base", buffered_round_trip<ns::agent::AgentBase>, METH_O, nullptr},        \
      {#name "_agent", buffered_round_trip<ns::agent::Agent>, METH_O, nullptr}, {           \
    "resolve_" #name, resolve_kind<ns::agent::AgentBase, ns::agent::Agent>, METH_O, nullptr \
  }

PyMethodDef kAgentMethods[] = {
    {"mcp_server", buffered_round_trip<agent::mcp::McpServer>, METH_O, nullptr},
    {"laboratory", buffered_round_trip<agent::laboratory::Laboratory>, METH_O, nullptr},
    {"client_kestrune_mcp", buffered_round_trip<agent::client_kestrune_mcp::ClientKestruneMcp>,
     METH_O, nullptr},
    KIND(openrouter, agent::openrouter),
    KIND(claude_agent_sdk, agent::claude_agent_sdk),
    KIND(codex_sdk, agent::codex_sdk),
    KIND(mock, agent::mock),
    KIND(script, agent::script),
    {nullptr, nullptr, 0, nullptr},
};

#undef KIND

}  // namespace kestrune::py::conversion_testing

// Agent and swarm definitions: validation and their content-addressed IDs.
#include "agent/agent.h"
#include "agent_inline.h"
#include "convert.h"
#include "functions.h"
#include "swarm.h"

namespace kestrune::py {
namespace {

// The remote-agents map: text keys, each value a pair of a remote definition and
// the path it was published at. Only looked up by key, so order is not kept.
bool read_remote_agents(PyObject* obj, swarm::RemoteAgents& out, ReadState& st) {
  Entries entries;
  if (!map_entries(obj, entries, st)) return false;
  serde::reserve_capped(out, entries.size());
  for (auto& [key, value] : entries) {
    std::string k;
    if (!py_read(key.get(), k, st)) return false;
    swarm::RemoteAgents::mapped_type pair;
    if (!py_read(value.get(), pair, st)) return false;
    out.insert_or_assign(std::move(k), std::move(pair));
  }
  return true;
}

}  // namespace

Outcome validate_agent(PyObject* const* slots) {
  agent::agent::AgentBase definition;
  ReadState st;
  if (!py_read(slots[0], definition, st)) return read_failure(st);
  agent::agent::Agent resolved;
  if (auto error = std::move(definition).convert(resolved)) return Outcome::error(std::move(*error));
  return Outcome::steal(py_write(resolved));
}

Outcome validate_swarm(PyObject* const* slots) {
  swarm::SwarmBase definition;
  ReadState st;
  if (!py_read(slots[0], definition, st)) return read_failure(st);
  std::optional<swarm::RemoteAgents> remote_agents;
  if (slots[1] != Py_None && !read_remote_agents(slots[1], remote_agents.emplace(), st)) {
    return read_failure(st);
  }
  swarm::Swarm resolved;
  if (auto error =
          std::move(definition).convert(remote_agents ? &*remote_agents : nullptr, resolved)) {
    return Outcome::error(std::move(*error));
  }
  return Outcome::steal(py_write(resolved));
}

}  // namespace kestrune::py

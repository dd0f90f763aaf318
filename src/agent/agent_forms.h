// Each agent kind's tree reader and compact JSON writer, with those of the
// unions and swarms that hold them. Every file that reads or writes agents
// would otherwise compile all five kinds again; they are compiled once, in
// agent_forms.cpp.
#pragma once

#include "agent/agent.h"
#include "serde/codec.h"
#include "swarm.h"

namespace kestrune {

// A kind's definition read on its own or flattened into its holder, and its
// fields written into the holder's object; the same for its resolved agent.
#define KESTRUNE_AGENT_KIND_TREE_FORMS(EXTERN, Base)                                               \
  EXTERN template bool serde::read_node<Base, serde::TreeNode>(const serde::TreeNode&, Base&,      \
                                                               serde::ReadState&);                 \
  EXTERN template bool serde::detail::read_record_entries<Base, serde::TreeNode,                   \
                                                          serde::detail::EachOf<serde::TreeNode>>( \
      serde::detail::EachOf<serde::TreeNode>&&, Base&, serde::ReadState&, bool);                   \
  EXTERN template bool serde::detail::walk_fields<serde::JsonSink, Base>(                          \
      const Base&, serde::JsonSink&, serde::JsonSink::Map&);

#define KESTRUNE_AGENT_KIND_FORMS(EXTERN, ns)                         \
  KESTRUNE_AGENT_KIND_TREE_FORMS(EXTERN, agent::ns::agent::AgentBase) \
  KESTRUNE_AGENT_KIND_TREE_FORMS(EXTERN, agent::ResolvedAgent<agent::ns::agent::AgentBase>)

#define KESTRUNE_AGENT_TREE_FORMS(EXTERN)                                            \
  KESTRUNE_AGENT_KIND_FORMS(EXTERN, openrouter)                                      \
  KESTRUNE_AGENT_KIND_FORMS(EXTERN, claude_agent_sdk)                                \
  KESTRUNE_AGENT_KIND_FORMS(EXTERN, codex_sdk)                                       \
  KESTRUNE_AGENT_KIND_FORMS(EXTERN, mock)                                            \
  KESTRUNE_AGENT_KIND_FORMS(EXTERN, script)                                          \
  KESTRUNE_AGENT_KIND_TREE_FORMS(EXTERN, agent::agent::InlineAgentBaseWithFallbacks) \
  KESTRUNE_AGENT_KIND_TREE_FORMS(EXTERN, agent::agent::InlineAgentWithFallbacks)     \
  KESTRUNE_AGENT_KIND_TREE_FORMS(EXTERN, swarm::InlineSwarmBase)                     \
  KESTRUNE_AGENT_KIND_TREE_FORMS(EXTERN, swarm::InlineSwarm)                         \
  EXTERN template bool serde::read_node<swarm::SwarmBase, serde::TreeNode>(          \
      const serde::TreeNode&, swarm::SwarmBase&, serde::ReadState&);

KESTRUNE_AGENT_TREE_FORMS(extern)

}  // namespace kestrune

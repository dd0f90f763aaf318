// Swarms: counted, weighted agents that vote together. Resolution checks the
// weights, resolves every member (inline, or by remote path through the map the
// caller supplies), merges members with the same full ID, bounds the total count,
// orders the merged members by full ID and computes the swarm ID.
//
// The swarm ID hashes only each merged member's full ID and count, in full-ID
// order, so member order, splitting a member, weights and descriptions leave it
// unchanged.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "agent/agent.h"
#include "remote.h"
#include "serde/record.h"
#include "weights.h"

namespace kestrune::swarm {

// Remote definitions by RemotePath::key; the path itself plays no further part.
using RemoteAgents =
    std::unordered_map<std::string,
                       std::pair<agent::agent::RemoteAgentBaseWithFallbacks, remote::RemotePath>>;

struct InlineSwarm {
  std::string id;
  std::vector<agent::agent::AgentWithFallbacksWithCount> agents;  // ascending by full ID
  weights::Weights weights;                                       // the entry form, one per agent
  static constexpr std::string_view kName = "InlineSwarm";
  static constexpr auto fields() {
    return std::tuple(serde::field<&InlineSwarm::id>("id"),
                      serde::field<&InlineSwarm::agents>("agents"),
                      serde::field<&InlineSwarm::weights>("weights"));
  }
  bool operator==(const InlineSwarm&) const = default;
};

struct RemoteSwarm {
  std::string description;
  InlineSwarm swarm;
  static constexpr std::string_view kName = "RemoteSwarm";
  static constexpr auto fields() {
    return std::tuple(serde::field<&RemoteSwarm::description>("description"),
                      serde::field<&RemoteSwarm::swarm>("swarm", serde::kFlatten));
  }
  bool operator==(const RemoteSwarm&) const = default;
};

struct Swarm {
  std::variant<RemoteSwarm, InlineSwarm> value;
  static constexpr auto union_info() { return serde::untagged<2>("Swarm", {"Remote", "Inline"}); }
  bool operator==(const Swarm&) const = default;
};

struct InlineSwarmBase {
  // Equal members are kept, and resolved, once: a member repeated many times over
  // costs one member and a position per repeat.
  serde::SharedList<agent::agent::InlineAgentBaseWithFallbacksOrRemoteWithCount> agents;
  std::optional<weights::Weights> weights;
  static constexpr std::string_view kName = "InlineSwarmBase";
  static constexpr auto fields() {
    return std::tuple(serde::field<&InlineSwarmBase::agents>("agents"),
                      serde::field<&InlineSwarmBase::weights>("weights"));
  }
  bool operator==(const InlineSwarmBase&) const = default;

  // `remote_agents` null: no map was given. The first failing rule's message.
  std::optional<std::string> convert(const RemoteAgents* remote_agents, InlineSwarm& out) &&;
};

struct RemoteSwarmBase {
  std::string description;
  InlineSwarmBase swarm;
  static constexpr std::string_view kName = "RemoteSwarmBase";
  static constexpr auto fields() {
    return std::tuple(serde::field<&RemoteSwarmBase::description>("description"),
                      serde::field<&RemoteSwarmBase::swarm>("swarm", serde::kFlatten));
  }
  bool operator==(const RemoteSwarmBase&) const = default;
};

struct SwarmBase {
  std::variant<RemoteSwarmBase, InlineSwarmBase> value;
  static constexpr auto union_info() {
    return serde::untagged<2>("SwarmBase", {"Remote", "Inline"});
  }
  bool operator==(const SwarmBase&) const = default;

  std::optional<std::string> convert(const RemoteAgents* remote_agents, Swarm& out) &&;
};

}  // namespace kestrune::swarm

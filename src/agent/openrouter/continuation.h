// The OpenRouter kind's continuation record: what the service needs to go on
// with a conversation, carried inside a continuation token as compact JSON. Read
// from parsed JSON only; nothing here interprets the messages.
#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "agent/openrouter/agent.h"

namespace kestrune::agent::openrouter::continuation {

struct Continuation {
  upstream::Upstream upstream;
  std::string agent_instance_hierarchy;
  std::vector<completions::message::Message> messages;
  static constexpr std::string_view kName = "Continuation";
  static constexpr auto fields() {
    return std::tuple(
        serde::field<&Continuation::upstream>("upstream"),
        serde::field<&Continuation::agent_instance_hierarchy>("agent_instance_hierarchy"),
        serde::field<&Continuation::messages>("messages"));
  }
  bool operator==(const Continuation&) const = default;
};

}  // namespace kestrune::agent::openrouter::continuation

#include "swarm.h"

#include <algorithm>

#include "content_id.h"
#include "decimal/arithmetic.h"

namespace kestrune::swarm {
namespace {

using agent::agent::AgentWithFallbacks;
using agent::agent::AgentWithFallbacksWithCount;
using kdecimal::Decimal;

// One row of the merge table: the first member's agent with a full ID, and the
// sums of everyone who shares it.
struct Merged {
  std::string full_id;
  AgentWithFallbacks agent;
  Decimal weight_sum;
  uint64_t count = 0;
  bool invert = false;
};

// `out` stays empty when no weights are given: every member then weighs 1 and
// is not inverted.
std::optional<std::string> check_weights(const std::optional<weights::Weights>& given,
                                         size_t members,
                                         std::vector<std::pair<Decimal, bool>>& out) {
  if (!given) {
    if (members == 0) return std::string("weights must have at least one positive value");
    return std::nullopt;
  }
  out = given->to_weights_and_invert();
  if (out.size() != members) {
    return "weights length (" + std::to_string(out.size()) + ") does not match agents length (" +
           std::to_string(members) + ")";
  }
  const Decimal zero, one = Decimal::from_u64(1);
  bool positive = false;
  for (size_t i = 0; i < out.size(); ++i) {
    const Decimal& w = out[i].first;
    if (w < zero || w > one) {
      return "weight at index " + std::to_string(i) + " must be between 0 and 1, got " +
             w.to_string();
    }
    positive = positive || w > zero;
  }
  if (!positive) return std::string("weights must have at least one positive value");
  return std::nullopt;
}

std::optional<std::string> resolve_member(agent::agent::InlineAgentBaseWithFallbacksOrRemote&& member,
                                          const RemoteAgents* remote_agents,
                                          AgentWithFallbacks& out) {
  if (auto* path = std::get_if<remote::RemotePath>(&member.value)) {
    std::string key = path->key();
    if (!remote_agents)
      return "remote agent reference '" + key + "' but no agents hashmap provided";
    auto found = remote_agents->find(key);
    if (found == remote_agents->end())
      return "remote agent '" + key + "' not found in agents hashmap";
    agent::agent::RemoteAgentBaseWithFallbacks definition = found->second.first;
    return std::move(definition)
        .convert(out.value.emplace<agent::agent::RemoteAgentWithFallbacks>());
  }
  auto& definition = std::get<agent::agent::InlineAgentBaseWithFallbacks>(member.value);
  return std::move(definition).convert(out.value.emplace<agent::agent::InlineAgentWithFallbacks>());
}

// Swarm members may not fall back to themselves or to the same agent twice.
std::optional<std::string> check_fallbacks(const agent::agent::InlineAgentWithFallbacks& agent) {
  if (!agent.fallbacks) return std::nullopt;
  const auto& fallbacks = *agent.fallbacks;
  for (const auto& f : fallbacks) {
    if (f.id() == agent.agent.id())
      return "Agent cannot have identical primary and fallback IDs: " + f.id();
  }
  for (size_t i = 0; i < fallbacks.size(); ++i) {
    for (size_t j = i + 1; j < fallbacks.size(); ++j) {
      if (fallbacks[i].id() == fallbacks[j].id()) {
        return "Agent cannot have duplicate fallback IDs: " + fallbacks[i].id();
      }
    }
  }
  return std::nullopt;
}

// Each full ID's bytes, then its count as 8 little-endian bytes.
std::string swarm_id(const std::vector<Merged*>& merged) {
  std::string bytes;
  for (const Merged* m : merged) {
    bytes += m->full_id;
    for (int i = 0; i < 8; ++i) bytes += static_cast<char>((m->count >> (8 * i)) & 0xFF);
  }
  return content_id(bytes);
}

// `merged` in the written order.
void write_result(const std::vector<Merged*>& merged, InlineSwarm& out) {
  out.id = swarm_id(merged);
  std::vector<weights::WeightsEntry> entries;
  entries.reserve(merged.size());
  out.agents.reserve(merged.size());
  for (Merged* row : merged) {
    Merged& m = *row;
    // Counts of merged entries are at least 1; the quotient of sums within the
    // bounds always exists. A row of one member keeps its sum: dividing a
    // non-negative decimal by one gives it back in the same form, and is a wide division.
    Decimal mean = m.count == 1 && !m.weight_sum.is_sign_negative()
                       ? m.weight_sum
                       : kdecimal::checked_div(m.weight_sum, Decimal::from_u64(m.count)).value_or(Decimal());
    entries.push_back({mean, m.invert ? std::optional<bool>(true) : std::nullopt});
    out.agents.push_back({m.count, std::move(m.agent)});
  }
  out.weights.value.emplace<1>(std::move(entries));
}

}  // namespace

std::optional<std::string> InlineSwarmBase::convert(const RemoteAgents* remote_agents,
                                                    InlineSwarm& out) && {
  std::vector<std::pair<Decimal, bool>> pairs;
  if (auto error = check_weights(weights, agents.size(), pairs)) return error;
  const std::pair<Decimal, bool> unweighted{Decimal::from_u64(1), false};
  std::vector<Merged> merged;
  merged.reserve(agents.values().size());
  std::unordered_map<std::string, size_t> rows;  // full ID -> position in `merged`
  // Equal members resolve alike: each distinct member is resolved once, where it
  // first takes part, and its row serves every later repeat.
  std::vector<std::optional<size_t>> row_of(agents.values().size());
  uint64_t total = 0;
  bool total_overflow = false;
  for (size_t i = 0; i < agents.size(); ++i) {
    size_t member = agents.order()[i];
    uint64_t count = agents.values()[member].count;
    if (count == 0) continue;
    const auto& [weight, invert] = pairs.empty() ? unweighted : pairs[i];
    if (!row_of[member]) {
      // Resolved where it is kept, and dropped again when an earlier row has its full ID.
      Merged& row = merged.emplace_back();
      row.invert = invert;
      if (auto error = resolve_member(std::move(agents.values()[member].agent), remote_agents, row.agent))
        return error;
      if (auto error = check_fallbacks(row.agent.inline_agent())) return error;
      row.full_id = row.agent.inline_agent().full_id();
      auto [found, added] = rows.try_emplace(row.full_id, merged.size() - 1);
      if (!added) merged.pop_back();
      row_of[member] = found->second;
    }
    Merged& row = merged[*row_of[member]];
    if (row.invert != invert) return "conflicting invert flags for merged agent with full_id: " + row.full_id;
    // Sums beyond the bounds only arise when the total check fails below.
    Decimal product = kdecimal::checked_mul(weight, Decimal::from_u64(count)).value_or(Decimal());
    row.weight_sum = kdecimal::checked_add(row.weight_sum, product).value_or(row.weight_sum);
    row.count = count > UINT64_MAX - row.count ? UINT64_MAX : row.count + count;
    total_overflow = total_overflow || count > UINT64_MAX - total;
    total += count;
  }
  if (total_overflow || total < 1 || total > 128) {
    return std::string("`swarm.agents` must contain between 1 and 128 total LLMs");
  }
  // Rows are large (a resolved agent each): their places are sorted, not the rows.
  std::vector<Merged*> order;
  order.reserve(merged.size());
  for (Merged& m : merged) order.push_back(&m);
  std::sort(order.begin(), order.end(), [](const Merged* a, const Merged* b) { return a->full_id < b->full_id; });
  write_result(order, out);
  return std::nullopt;
}

std::optional<std::string> SwarmBase::convert(const RemoteAgents* remote_agents, Swarm& out) && {
  if (auto* remote = std::get_if<RemoteSwarmBase>(&value)) {
    auto& resolved = out.value.emplace<RemoteSwarm>();
    if (auto error = std::move(remote->swarm).convert(remote_agents, resolved.swarm)) return error;
    resolved.description = std::move(remote->description);
    return std::nullopt;
  }
  return std::move(std::get<InlineSwarmBase>(value)).convert(remote_agents, out.value.emplace<InlineSwarm>());
}

}  // namespace kestrune::swarm

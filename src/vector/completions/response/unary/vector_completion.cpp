/*
 * Turns a folded chunk into the unary record by moving each field across, and reorders that record
 * into a form that does not depend on the run, for test comparisons. Conversion consumes its
 * input: the chunk's strings and lists are left moved-from and should not be read afterwards.
 * Normalisation runs in a fixed order: blank the fields that vary, sort the votes, sort the
 * completions, then renumber the completions and the votes' indices together.
 */
#include "vector/completions/response/unary/vector_completion.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "serde/codec.h"

namespace kestrune::vector::completions::response::unary {

AgentCompletion AgentCompletion::from(streaming::AgentCompletionChunk&& chunk) {
  AgentCompletion out;
  out.index = chunk.index;
  out.agent_inline = std::move(chunk.agent_inline);
  if (chunk.request_choice_keys) out.request_choice_keys = std::move(*chunk.request_choice_keys);
  out.completion =
      agent::completions::response::unary::AgentCompletion::from(std::move(chunk.completion));
  return out;
}

VectorCompletion VectorCompletion::from(streaming::VectorCompletionChunk&& chunk) {
  VectorCompletion out;
  out.id = std::move(chunk.id);
  out.completions.reserve(chunk.completions.size());
  for (auto& c : chunk.completions) out.completions.push_back(AgentCompletion::from(std::move(c)));
  out.votes = std::move(chunk.votes);
  out.scores = std::move(chunk.scores);
  out.weights = std::move(chunk.weights);
  out.created = chunk.created;
  out.swarm = std::move(chunk.swarm);
  if (chunk.usage) out.usage = std::move(*chunk.usage);
  return out;
}

void VectorCompletion::normalize_for_tests() {
  id.clear();
  created = 0;
  usage.normalize_for_tests();
  for (AgentCompletion& c : completions) c.completion.normalize_for_tests();

  std::stable_sort(votes.begin(), votes.end(), [](const vote::Vote& a, const vote::Vote& b) {
    return a.flat_swarm_index < b.flat_swarm_index;
  });

  if (completions.empty()) return;
  // One key per completion, not per comparison; the position breaks ties, so
  // equal keys keep their order.
  std::vector<std::pair<std::string, size_t>> keys;
  keys.reserve(completions.size());
  for (size_t i = 0; i < completions.size(); ++i) {
    // The key is the JSON of the embedded completion alone, taken after its normalisation above,
    // so blanked costs and durations, `index` and `agent_inline` never affect the order.
    keys.emplace_back(serde::to_json(completions[i].completion), i);
  }
  std::sort(keys.begin(), keys.end());
  std::vector<AgentCompletion> sorted;
  sorted.reserve(completions.size());
  for (const auto& key : keys) sorted.push_back(std::move(completions[key.second]));
  completions = std::move(sorted);

  // For an old index held by several completions, the last in the new order wins.
  std::unordered_map<uint64_t, uint64_t> renumbered;
  renumbered.reserve(completions.size());
  for (size_t p = 0; p < completions.size(); ++p) {
    // Example: old indices 7 and 4 that land at positions 0 and 1 give 7→0 and 4→1, so a vote with
    // `completion_index` 4 becomes 1.
    renumbered.insert_or_assign(completions[p].index, p);
    completions[p].index = p;
  }
  for (vote::Vote& v : votes) {
    if (!v.completion_index) continue;
    // Votes with no index, or with an index that names no completion, are left as they are.
    if (auto it = renumbered.find(*v.completion_index); it != renumbered.end()) {
      v.completion_index = it->second;
    }
  }
}

}  // namespace kestrune::vector::completions::response::unary

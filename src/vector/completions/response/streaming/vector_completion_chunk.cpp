/*
 * Carries out the two fold steps: a vector chunk's fold matches its entries by `index` and hands
 * each pair to the entry fold, which folds the embedded agent completion chunk before filling in
 * its own absent keys.
 */
#include "vector/completions/response/streaming/vector_completion_chunk.h"

#include "agent/completions/response/fold.h"

namespace kestrune::vector::completions::response::streaming {

using agent::completions::response::fold_by_index;
using agent::completions::response::fold_optional;
using agent::completions::response::Usage;

std::optional<std::string> AgentCompletionChunk::push(const AgentCompletionChunk& later) {
  // The embedded chunk folds first, so an overflow returns before `agent_inline` or
  // `request_choice_keys` change.
  if (auto error = completion.push(later.completion)) return error;
  if (!agent_inline) agent_inline = later.agent_inline;
  if (!request_choice_keys) request_choice_keys = later.request_choice_keys;
  return std::nullopt;
}

std::optional<std::string> VectorCompletionChunk::push(const VectorCompletionChunk& later) {
  if (auto error = fold_by_index(
          completions, later.completions, [](const AgentCompletionChunk& c) { return c.index; },
          [](AgentCompletionChunk& into, const AgentCompletionChunk& c) { return into.push(c); })) {
    return error;
  }
  votes.insert(votes.end(), later.votes.begin(), later.votes.end());
  scores = later.scores;
  weights = later.weights;
  // Usage folds last, so an overflow here returns with completions, votes, scores and weights
  // already folded.
  return fold_optional(usage, later.usage,
                       [](Usage& self, const Usage& more) { return self.push(more); });
}

}  // namespace kestrune::vector::completions::response::streaming

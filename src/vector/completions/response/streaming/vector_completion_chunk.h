// The streamed result of one swarm run: per-agent completion chunks, votes, and
// the `scores` and `weights` lists. A client keeps the first chunk and folds
// every later one into it with `push`; the fold is then turned into the unary
// `VectorCompletion`. Nothing here checks one field against another: entries
// may share an `index`, votes may point nowhere, list lengths need not agree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "agent/completions/response/usage.h"
#include "decimal/decimal.h"
#include "decimal_readers.h"
#include "serde/record.h"
#include "vector/completions/response/streaming/agent_completion_chunk.h"
#include "vector/completions/response/vote.h"

namespace kestrune::vector::completions::response {

// The keys of a vector completion in their order: the chunk's, and the unary
// record's that is made from it.
template <class T>
constexpr auto vector_completion_fields() {
  return std::tuple(serde::field<&T::id>("id"), serde::field<&T::completions>("completions"),
                    serde::field<&T::votes>("votes"), serde::field<&T::scores>("scores"),
                    serde::field<&T::weights>("weights"), serde::field<&T::created>("created"),
                    serde::field<&T::swarm>("swarm"), serde::field<&T::object>("object"),
                    serde::field<&T::usage>("usage"));
}

}  // namespace kestrune::vector::completions::response

namespace kestrune::vector::completions::response::streaming {

using Object = serde::OneValue<"Object", "vector.completion.chunk">;

struct VectorCompletionChunk {
  std::string id;
  std::vector<AgentCompletionChunk> completions;
  std::vector<vote::Vote> votes;
  std::vector<kdecimal::Decimal> scores;
  std::vector<kdecimal::Decimal> weights;
  uint64_t created = 0;
  std::string swarm;
  Object object;
  std::optional<agent::completions::response::Usage> usage;
  static constexpr std::string_view kName = "VectorCompletionChunk";
  static constexpr auto fields() { return vector_completion_fields<VectorCompletionChunk>(); }
  bool operator==(const VectorCompletionChunk&) const = default;

  // Folds a later chunk in: each later entry goes into the first entry with its
  // `index` (entries appended by this fold included) or is appended as a copy;
  // votes are appended; `scores` and `weights` become the later lists, even
  // empty ones; usage adds up; `id`, `created` and `swarm` stay. Fails only
  // when a sum overflows, leaving this chunk partly folded. `later` must be
  // another record.
  [[nodiscard]] std::optional<std::string> push(const VectorCompletionChunk& later);
};

}  // namespace kestrune::vector::completions::response::streaming

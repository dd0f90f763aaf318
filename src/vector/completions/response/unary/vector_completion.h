// The unary result of one swarm run, made from a fully folded chunk or read
// back for test normalisation. Every field is required and always written.
//
// Test normalisation blanks what differs between runs (ID, time stamps, costs,
// durations), orders the votes by `flat_swarm_index` and the per-agent
// completions by the compact JSON of their normalised agent completion (both
// stable), then renumbers the completions 0..n-1 and remaps the votes'
// `completion_index` to match.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "agent/completions/response/usage.h"
#include "decimal/decimal.h"
#include "decimal_readers.h"
#include "serde/record.h"
#include "vector/completions/response/streaming/vector_completion_chunk.h"
#include "vector/completions/response/unary/agent_completion.h"
#include "vector/completions/response/vote.h"

namespace kestrune::vector::completions::response::unary {

using Object = serde::OneValue<"Object", "vector.completion">;

struct VectorCompletion {
  std::string id;
  std::vector<AgentCompletion> completions;
  std::vector<vote::Vote> votes;
  std::vector<kdecimal::Decimal> scores;
  std::vector<kdecimal::Decimal> weights;
  uint64_t created = 0;
  std::string swarm;
  Object object;
  agent::completions::response::Usage usage;
  static constexpr std::string_view kName = "VectorCompletion";
  static constexpr auto fields() { return vector_completion_fields<VectorCompletion>(); }
  bool operator==(const VectorCompletion&) const = default;

  // Consumes the chunk; a missing usage becomes the all-zero one.
  static VectorCompletion from(streaming::VectorCompletionChunk&& chunk);
  // Idempotent; cannot fail.
  void normalize_for_tests();
};

}  // namespace kestrune::vector::completions::response::unary

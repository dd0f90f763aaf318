// Random agent completion chunks for tests, drawn from the record declarations
// (serde/arbitrary.h): every record draws its fields in declaration order, 64-bit
// counts, indexes and durations from 32-bit draws, costs by arbitrary_decimal, a
// message is an assistant piece for a draw below 2^31 and a tool response
// otherwise, and a one-value tag still takes its 32-bit draw. No record here
// holds a value of its own type, so every seed generates without error.
//
// The declaration below keeps the builder compiled once; records that embed the
// chunk (vector completions, function executions) draw it through
// serde::arbitrary as well.
#pragma once

#include "agent/completions/message/arbitrary.h"
#include "agent/completions/response/streaming/agent_completion_chunk.h"
#include "serde/arbitrary.h"

namespace kestrune::serde {

extern template agent::completions::response::streaming::AgentCompletionChunk
arbitrary<agent::completions::response::streaming::AgentCompletionChunk>(krandom::Builder&);

}  // namespace kestrune::serde

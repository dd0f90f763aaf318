// Random vector completion chunks for tests, drawn from the record declarations
// (serde/arbitrary.h) in declaration order: per-agent entries never carry
// `agent_inline` or `request_choice_keys`, 64-bit positions and time stamps are
// 32-bit draws, decimals single-precision draws, and the embedded agent
// completion chunk and usage are guarded by their own types. No record here
// holds a value of its own type, so every seed generates without error.
//
// The declaration below keeps the builder compiled once; function execution
// chunks, which embed vector completion chunks, draw it through serde::arbitrary.
#pragma once

#include "agent/completions/response/arbitrary.h"
#include "serde/arbitrary.h"
#include "vector/completions/response/streaming/vector_completion_chunk.h"

namespace kestrune::serde {

extern template vector::completions::response::streaming::VectorCompletionChunk
arbitrary<vector::completions::response::streaming::VectorCompletionChunk>(krandom::Builder&);

}  // namespace kestrune::serde

// Random function profile computation chunks for tests, drawn from the record
// declarations (serde/arbitrary.h) in declaration order: fitting statistics
// counts are 16-bit draws, a task profile is a tasks profile, a remote path
// or a placeholder (never a swarm), and each execution embeds a random
// function execution chunk.
#pragma once

#include "functions/executions/response/arbitrary.h"
#include "functions/profiles/computations/response/streaming/function_profile_computation_chunk.h"
#include "serde/arbitrary.h"

namespace kestrune::serde {

extern template functions::profiles::computations::response::streaming::
    FunctionProfileComputationChunk
    arbitrary<
        functions::profiles::computations::response::streaming::FunctionProfileComputationChunk>(
        krandom::Builder&);

}  // namespace kestrune::serde

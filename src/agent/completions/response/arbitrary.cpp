// The one instantiation of the agent completion chunk builder.
#include "agent/completions/response/arbitrary.h"

namespace kestrune::serde {

template agent::completions::response::streaming::AgentCompletionChunk
arbitrary<agent::completions::response::streaming::AgentCompletionChunk>(krandom::Builder&);

}  // namespace kestrune::serde

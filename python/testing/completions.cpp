// Agent completion records, and the holders that flatten them beside keys of
// their own, for the `_conversion_testing` module.
#include "agent/completions/response/unary/agent_completion.h"
#include "conversion_testing.h"
#include "error.h"
#include "vector/completions/response/vote.h"

namespace kestrune::py::conversion_testing {
namespace {

using serde::field;
using serde::kFlatten;

// An agent completion chunk flattened beside a key of the holder's own, as the
// per-agent completions of vector completions hold one.
struct WithChunk {
  uint64_t index = 0;
  agent::completions::response::streaming::AgentCompletionChunk chunk;
  static constexpr std::string_view kName = "WithChunk";
  static constexpr auto fields() {
    return std::tuple(field<&WithChunk::index>("index"),
                      field<&WithChunk::chunk>("chunk", kFlatten));
  }
};

// A unary agent completion flattened into a holder with an `error` of its own,
// as the reasoning summaries of function executions hold one.
struct WithCompletion {
  agent::completions::response::unary::AgentCompletion completion;
  std::optional<error::ResponseError> error;
  static constexpr std::string_view kName = "WithCompletion";
  static constexpr auto fields() {
    return std::tuple(field<&WithCompletion::completion>("completion", kFlatten),
                      field<&WithCompletion::error>("error"));
  }
};

}  // namespace

PyMethodDef kCompletionMethods[] = {
    KESTRUNE_ROUND_TRIP(usage, agent::completions::response::Usage),
    KESTRUNE_ROUND_TRIP(agent_completion, agent::completions::response::unary::AgentCompletion),
    KESTRUNE_ROUND_TRIP(with_chunk, WithChunk),
    KESTRUNE_ROUND_TRIP(with_completion, WithCompletion),
    {"buffered_upstream_usage", buffered_round_trip<agent::completions::response::UpstreamUsage>,
     METH_O, nullptr},
    {"buffered_vote", buffered_round_trip<vector::completions::response::vote::Vote>, METH_O,
     nullptr},
    {"buffered_logprobs", buffered_round_trip<agent::completions::response::Logprobs>, METH_O,
     nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace kestrune::py::conversion_testing

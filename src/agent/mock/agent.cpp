// Canonical form, rules and content ID of a mock definition. `error` and
// `error_probability` are judged together: an error switched on with no chance
// of an error means no error, and a probability needs the switch.
#include "agent/mock/agent.h"

#include "agent/claude_agent_sdk/agent.h"
#include "content_id.h"

namespace kestrune::agent::mock::agent {

using claude_agent_sdk::agent::prepare_attachments;
using claude_agent_sdk::agent::validate_attachments;

void AgentBase::prepare() {
  if (top_logprobs && *top_logprobs <= 1) top_logprobs.reset();
  if (error == false) {
    error.reset();
  } else if (error == true && error_probability == 0) {
    error.reset();
    error_probability.reset();
  }
  prepare_attachments(*this);
}

std::optional<std::string> AgentBase::validate() const {
  if (top_logprobs && *top_logprobs > 20) return "`top_logprobs` must be at most 20";
  if (auto e = validate_attachments(*this)) return e;
  if (error_probability && *error_probability > 100)
    return "`error_probability` must be at most 100";
  if (error_probability && error != true) return "`error_probability` requires `error` to be true";
  return std::nullopt;
}

std::string AgentBase::id() const {
  return serde::json_content_id(*this);
}

}  // namespace kestrune::agent::mock::agent

// Canonical form, rules and content ID of a script definition; the program text
// is kept exactly as given.
#include "agent/script/agent.h"

#include "agent/claude_agent_sdk/agent.h"
#include "content_id.h"

namespace kestrune::agent::script::agent {

using claude_agent_sdk::agent::prepare_attachments;
using claude_agent_sdk::agent::validate_attachments;

void AgentBase::prepare() {
  prepare_attachments(*this);
}

std::optional<std::string> AgentBase::validate() const {
  if (python().empty()) return "`python` must not be empty";
  return validate_attachments(*this);
}

std::string AgentBase::id() const {
  return serde::json_content_id(*this);
}

}  // namespace kestrune::agent::script::agent

// Canonical form, rules and content ID of a Codex SDK definition; the rules and
// texts are the Claude Agent SDK kind's.
#include "agent/codex_sdk/agent.h"

#include "content_id.h"

namespace kestrune::agent::codex_sdk::agent {

using claude_agent_sdk::agent::prepare_attachments;
using claude_agent_sdk::agent::prepare_content;
using claude_agent_sdk::agent::validate_attachments;
using claude_agent_sdk::agent::validate_content;

void AgentBase::prepare() {
  if (effort && *effort == "medium") effort.reset();
  if (web_search_enabled == false) web_search_enabled.reset();
  prepare_content(prefix_content);
  prepare_content(suffix_content);
  prepare_attachments(*this);
}

std::optional<std::string> AgentBase::validate() const {
  if (model.empty()) return "`model` string cannot be empty";
  if (auto e = validate_content("prefix_content", prefix_content)) return e;
  if (auto e = validate_content("suffix_content", suffix_content)) return e;
  return validate_attachments(*this);
}

std::string AgentBase::id() const {
  return serde::json_content_id(*this);
}

}  // namespace kestrune::agent::codex_sdk::agent

// Canonical form, rules and content ID of a Claude Agent SDK definition, and the
// content helpers it shares with the Codex SDK kind.
#include "agent/claude_agent_sdk/agent.h"

#include "content_id.h"

namespace kestrune::agent::claude_agent_sdk::agent {
namespace {

// Content is either a string or a list of parts. It counts as empty when the string is empty or
// there are no parts.
bool is_empty(const RichContent& c) {
  if (const auto* text = std::get_if<std::string>(&c.value)) return text->empty();
  return std::get<completions::message::RichContentParts>(c.value).empty();
}

}  // namespace

void prepare_content(std::optional<RichContent>& content) {
  if (!content) return;
  // prepare runs only on non-empty content. Emptiness is then checked again, because preparing can
  // empty it: a single text part with "" ends up dropped.
  if (!is_empty(*content)) content->prepare();
  if (is_empty(*content)) content.reset();
}

std::optional<std::string> validate_content(std::string_view key,
                                            const std::optional<RichContent>& content) {
  if (!content) return std::nullopt;
  if (auto e = content->validate_text_or_image_only()) return "`" + std::string(key) + "`: " + *e;
  return std::nullopt;
}

void AgentBase::prepare() {
  // These values are cleared, so writing thinking true, effort medium or an empty system prompt
  // gives the same canonical JSON and ID as leaving them out.
  if (thinking == true) thinking.reset();
  if (effort && *effort == "medium") effort.reset();
  if (system_prompt && system_prompt->empty()) system_prompt.reset();
  prepare_content(prefix_content);
  prepare_content(suffix_content);
  prepare_attachments(*this);
}

std::optional<std::string> AgentBase::validate() const {
  // Rules are checked in field order and the first failing one is returned, which is also the
  // order the tests pin.
  if (model.empty()) return "`model` string cannot be empty";
  if (auto e = validate_content("prefix_content", prefix_content)) return e;
  if (auto e = validate_content("suffix_content", suffix_content)) return e;
  return validate_attachments(*this);
}

// Computed from the value as it stands. The tests call prepare first, so that definitions
// differing only in cleared values get equal IDs.
std::string AgentBase::id() const {
  return serde::json_content_id(*this);
}

}  // namespace kestrune::agent::claude_agent_sdk::agent

// Canonical form and content ID of a message list.
#include "agent/completions/message/prompt.h"

#include "content_id.h"

namespace kestrune::agent::completions::message::prompt {
namespace {

bool is_user(const Message& m) { return std::holds_alternative<UserMessage>(m.value); }

}  // namespace

void prepare(std::vector<Message>& messages) {
  for (Message& m : messages) m.prepare();
  // Each user message that follows a user message gives its content to that
  // one, in place. The fold puts texts side by side, so a message that took
  // content is prepared again; the others are prepared already.
  size_t kept = 0;
  bool took = false;
  for (Message& m : messages) {
    if (kept > 0 && is_user(messages[kept - 1]) && is_user(m)) {
      std::get<UserMessage>(messages[kept - 1].value).content.push(std::move(std::get<UserMessage>(m.value).content));
      took = true;
      continue;
    }
    if (took) messages[kept - 1].prepare();
    took = false;
    if (&messages[kept] != &m) messages[kept] = std::move(m);
    ++kept;
  }
  if (took) messages[kept - 1].prepare();
  messages.erase(messages.begin() + static_cast<std::ptrdiff_t>(kept), messages.end());
}

std::string id(const std::vector<Message>& messages) { return serde::json_content_id(messages); }

}  // namespace kestrune::agent::completions::message::prompt

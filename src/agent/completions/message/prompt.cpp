// Canonical form and content ID of a message list.
#include "agent/completions/message/prompt.h"

#include "content_id.h"

namespace kestrune::agent::completions::message::prompt {
namespace {

bool is_user(const Message& m) { return std::holds_alternative<UserMessage>(m.value); }

bool has_adjacent_users(const std::vector<Message>& messages) {
  for (size_t i = 1; i < messages.size(); ++i) {
    if (is_user(messages[i - 1]) && is_user(messages[i])) return true;
  }
  return false;
}

// Each user message that follows a user message gives its content to that one.
std::vector<Message> fold_user_runs(std::vector<Message>& messages) {
  std::vector<Message> folded;
  folded.reserve(messages.size());
  for (Message& m : messages) {
    auto* previous = folded.empty() ? nullptr : std::get_if<UserMessage>(&folded.back().value);
    if (previous && is_user(m)) {
      previous->content.push(std::get<UserMessage>(m.value).content);
    } else {
      folded.push_back(std::move(m));
    }
  }
  return folded;
}

}  // namespace

void prepare(std::vector<Message>& messages) {
  for (Message& m : messages) m.prepare();
  if (!has_adjacent_users(messages)) return;
  messages = fold_user_runs(messages);
  // The fold puts texts side by side; a second pass joins them.
  for (Message& m : messages) m.prepare();
}

std::string id(const std::vector<Message>& messages) { return serde::json_content_id(messages); }

}  // namespace kestrune::agent::completions::message::prompt

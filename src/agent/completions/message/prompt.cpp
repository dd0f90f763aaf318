// Canonical form and content ID of a message list.
#include "agent/completions/message/prompt.h"

#include "content_id.h"

namespace kestrune::agent::completions::message::prompt {
namespace {

bool is_user(const Message& m) { return std::holds_alternative<UserMessage>(m.value); }

// The text part that content ends (first: starts) with, if any.
std::string* edge_text(RichContent& content, bool first) {
  if (auto* text = std::get_if<std::string>(&content.value)) return text;
  auto& parts = std::get<RichContentParts>(content.value);
  if (parts.empty()) return nullptr;
  auto* part = std::get_if<TextPart>(&(first ? parts.front() : parts.back()).value);
  return part ? &part->text : nullptr;
}

// Appends `more` to `into` as RichContent::push does, except that a text ending
// `into` and a text starting `more` are joined at once. The receiver is prepared
// again after the fold, which joins them in the same way (an empty text is
// dropped there, and joining one adds nothing), so the result is the same; it
// only saves building a list that preparing then rebuilds.
void fold_content(RichContent& into, RichContent&& more) {
  std::string* last = edge_text(into, false);
  std::string* first = last ? edge_text(more, true) : nullptr;
  auto* more_parts = std::get_if<RichContentParts>(&more.value);
  if (!first || !more_parts) {
    into.push(std::move(more));
    return;
  }
  if (auto* parts = std::get_if<RichContentParts>(&into.value)) {
    *last += *first;
    parts->reserve(parts->size() + more_parts->size() - 1);
    for (size_t i = 1; i < more_parts->size(); ++i) parts->push_back(std::move((*more_parts)[i]));
    return;
  }
  // A text followed by parts: the parts' list takes the text in front.
  first->insert(0, *last);
  RichContentParts taken = std::move(*more_parts);
  into.value = std::move(taken);
}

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
      fold_content(std::get<UserMessage>(messages[kept - 1].value).content, std::move(std::get<UserMessage>(m.value).content));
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

// Normalisation of one chat message by its role.
#include "agent/completions/message/message.h"

namespace kestrune::agent::completions::message {

void Message::prepare() {
  if (auto* user = std::get_if<UserMessage>(&value)) {
    user->content.prepare();
  } else if (auto* tool = std::get_if<ToolMessage>(&value)) {
    tool->content.prepare();
  } else {
    std::get<AssistantMessage>(value).prepare();
  }
}

}  // namespace kestrune::agent::completions::message

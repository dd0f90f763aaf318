// Prompts: message lists in conversation order. `prepare` makes every message
// canonical and folds runs of adjacent user messages into their first; it never
// drops, reorders or re-roles a message, so counts of other roles stay.
#pragma once

#include <string>
#include <vector>

#include "agent/completions/message/message.h"

namespace kestrune::agent::completions::message::prompt {

// In place and idempotent.
void prepare(std::vector<Message>& messages);
// The content ID of the list as it stands (callers prepare first).
std::string id(const std::vector<Message>& messages);

}  // namespace kestrune::agent::completions::message::prompt

// Random content, tool messages and tool-call deltas for the random response
// chunks. Every draw follows the record declarations (serde/arbitrary.h): a
// part's kind is a choice among its six tags in declaration order, an image
// detail among "auto", "low", "high", the delta's one-value `type` still takes
// its 32-bit draw, and 64-bit numbers come from 32-bit draws. Values are
// returned as drawn: nothing is prepared or validated.
//
// The declarations below only keep these builders compiled once; any record
// that holds these types draws them through serde::arbitrary as well.
#pragma once

#include "agent/completions/message/assistant_message.h"
#include "agent/completions/message/message.h"
#include "agent/completions/message/payload.h"
#include "agent/completions/message/rich_content.h"
#include "serde/arbitrary.h"

namespace kestrune::serde {

extern template agent::completions::message::RichContent
arbitrary<agent::completions::message::RichContent>(krandom::Builder&);
extern template agent::completions::message::RichContentPart
arbitrary<agent::completions::message::RichContentPart>(krandom::Builder&);
extern template agent::completions::message::ToolMessage
arbitrary<agent::completions::message::ToolMessage>(krandom::Builder&);
extern template agent::completions::message::AssistantToolCallDelta
arbitrary<agent::completions::message::AssistantToolCallDelta>(krandom::Builder&);

}  // namespace kestrune::serde

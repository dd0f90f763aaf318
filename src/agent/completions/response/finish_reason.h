// Why an assistant message ended. Read from buffered content only: the text,
// or a one-entry map from the text (or its position) to null.
#pragma once

#include "serde/record.h"

namespace kestrune::agent::completions::response {

// "error" is also what a message that never received a reason ends with.
using FinishReason =
    serde::Enum<"FinishReason", "stop", "length", "tool_calls", "content_filter", "error">;

}  // namespace kestrune::agent::completions::response

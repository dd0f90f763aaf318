// Modality coverage: the media kinds an input schema declares must reach some
// compiled task as content parts, not only as text made from them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/completions/message/message.h"
#include "agent/completions/message/rich_content.h"
#include "functions/check/messages.h"
#include "functions/expression/input_schema.h"

namespace kestrune::functions::check {

struct Modalities {
  bool image = false;
  bool audio = false;
  bool video = false;
  bool file = false;
};

// Follows arrays into their items, any-ofs into every alternative and objects
// into every property.
void collect_schema_modalities(const expression::InputSchema& schema, Modalities& out);

// The media parts of every message's content and of every response; plain-text
// content counts for nothing.
void collect_task_modalities(const std::vector<agent::completions::message::Message>& messages,
                             const std::vector<agent::completions::message::RichContent>& responses,
                             Modalities& out);

// The message of `code` (AS20 or AV18) naming the declared kinds that no task carried.
std::optional<std::string> check_modality_coverage(const Modalities& schema,
                                                   const Modalities& tasks, Code code);

}  // namespace kestrune::functions::check

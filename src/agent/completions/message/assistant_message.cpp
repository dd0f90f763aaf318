// Normalisation of assistant messages, and the folding of streamed tool-call deltas.
#include "agent/completions/message/assistant_message.h"

#include <algorithm>

namespace kestrune::agent::completions::message {
namespace {

// Present but empty becomes absent, so "" and a missing field compare equal after prepare.
void drop_if_empty(std::optional<std::string>& text) {
  if (text && text->empty()) text.reset();
}

// A call counts as empty only when all three texts are empty. A call carrying nothing but
// arguments "{}" is kept.
bool call_is_empty(const AssistantToolCall& call) {
  const FunctionToolCall& f = call.function_call();
  return f.id.empty() && f.function.name.empty() && f.function.arguments.empty();
}

}  // namespace

void AssistantMessage::prepare() {
  if (content) {
    content->prepare();
    const auto* text = std::get_if<std::string>(&content->value);
    const auto* parts = std::get_if<RichContentParts>(&content->value);
    // The check runs after content's own prepare, so content that prepare leaves as "" or [] is
    // dropped as well.
    if ((text && text->empty()) || (parts && parts->empty())) content.reset();
  }
  drop_if_empty(refusal);
  if (tool_calls) {
    std::erase_if(*tool_calls, call_is_empty);
    // When every call was empty, the erase leaves [] and the list then becomes absent rather than
    // written as empty.
    if (tool_calls->empty()) tool_calls.reset();
  }
  drop_if_empty(reasoning);
}

// A present name stays, even an empty one. Arguments concatenate: "{\"x\"" followed by ":1}" gives
// "{\"x\":1}".
void AssistantToolCallFunctionDelta::push(const AssistantToolCallFunctionDelta& later) {
  if (!name) name = later.name;
  if (!arguments) {
    arguments = later.arguments;
  } else if (later.arguments) {
    *arguments += *later.arguments;
  }
}

void AssistantToolCallDelta::push(const AssistantToolCallDelta& later) {
  if (!type) type = later.type;
  if (!id) id = later.id;
  if (!function) {
    function = later.function;
  } else if (later.function) {
    function->push(*later.function);
  }
}

// The function is rvalue-qualified and moves each text out, so the delta must not be read
// afterwards.
AssistantToolCall AssistantToolCallDelta::into_tool_call() && {
  FunctionToolCall call;
  call.id = std::move(id).value_or("");
  if (function) {
    call.function.name = std::move(function->name).value_or("");
    call.function.arguments = std::move(function->arguments).value_or("");
  }
  return {std::move(call)};
}

}  // namespace kestrune::agent::completions::message

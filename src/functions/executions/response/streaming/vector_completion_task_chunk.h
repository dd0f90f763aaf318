// A vector completion that a function ran as one of its tasks, streamed: the
// task's place in the function's task tree, the request that was sent, the
// vector completion chunk (its keys in the task's own dict) and the error
// that ended the run. Merged by `index` within an execution's task list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "agent/completions/message/message.h"
#include "agent/completions/message/rich_content.h"
#include "error.h"
#include "serde/arbitrary.h"
#include "serde/record.h"
#include "vector/completions/response/streaming/vector_completion_chunk.h"

namespace kestrune::functions::executions::response::streaming {

struct VectorCompletionTaskChunk {
  uint64_t index = 0;
  uint64_t task_index = 0;
  std::vector<uint64_t> task_path;
  std::optional<std::vector<agent::completions::message::Message>> request_messages;
  std::optional<std::vector<agent::completions::message::RichContent>> request_choices;
  vector::completions::response::streaming::VectorCompletionChunk completion;
  std::optional<error::ResponseError> error;
  static constexpr std::string_view kName = "VectorCompletionTaskChunk";
  // Generated tasks never carry the request.
  static constexpr auto fields() {
    using T = VectorCompletionTaskChunk;
    return std::tuple(serde::field<&T::index>("index"), serde::field<&T::task_index>("task_index"),
                      serde::field<&T::task_path>("task_path"),
                      serde::field<&T::request_messages, serde::NoDraw>("request_messages"),
                      serde::field<&T::request_choices, serde::NoDraw>("request_choices"),
                      serde::field<&T::completion>("completion", serde::kFlatten),
                      serde::field<&T::error>("error"));
  }
  bool operator==(const VectorCompletionTaskChunk&) const = default;

  // The vector completions fold; a later `error` replaces this one's; the
  // first request lists to arrive stay (an empty one included). Fails only
  // when a sum overflows.
  [[nodiscard]] std::optional<std::string> push(const VectorCompletionTaskChunk& later) {
    if (auto overflow = completion.push(later.completion)) return overflow;
    if (later.error) error = later.error;
    if (!request_messages) request_messages = later.request_messages;
    if (!request_choices) request_choices = later.request_choices;
    return std::nullopt;
  }
};

}  // namespace kestrune::functions::executions::response::streaming

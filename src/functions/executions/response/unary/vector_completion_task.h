// A vector completion that a function ran as one of its tasks, finished: the
// request lists are always present (empty when no chunk carried them) and an
// absent `error` is written as None.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "agent/completions/message/message.h"
#include "agent/completions/message/rich_content.h"
#include "error.h"
#include "functions/executions/response/streaming/vector_completion_task_chunk.h"
#include "serde/record.h"
#include "vector/completions/response/unary/vector_completion.h"

namespace kestrune::functions::executions::response::unary {

// The completion's own fields are flattened into this record, so they are written beside `index`,
// `task_index` and the request lists rather than under a "completion" key.
struct VectorCompletionTask {
  uint64_t index = 0;
  uint64_t task_index = 0;
  std::vector<uint64_t> task_path;
  std::vector<agent::completions::message::Message> request_messages;
  std::vector<agent::completions::message::RichContent> request_choices;
  vector::completions::response::unary::VectorCompletion completion;
  std::optional<error::ResponseError> error;
  static constexpr std::string_view kName = "VectorCompletionTask";
  static constexpr auto fields() {
    using T = VectorCompletionTask;
    // The tuple's order is the order fields are written, so the flattened completion's members
    // land between `request_choices` and `error`.
    return std::tuple(serde::field<&T::index>("index"), serde::field<&T::task_index>("task_index"),
                      serde::field<&T::task_path>("task_path"),
                      serde::field<&T::request_messages>("request_messages"),
                      serde::field<&T::request_choices>("request_choices"),
                      serde::field<&T::completion>("completion", serde::kFlatten),
                      serde::field<&T::error>("error", serde::kWriteNull));
  }
  bool operator==(const VectorCompletionTask&) const = default;

  // Consumes the chunk: its task path, request lists, completion and error are moved out, so the
  // chunk must not be read again afterwards.
  static VectorCompletionTask from(streaming::VectorCompletionTaskChunk&& chunk) {
    VectorCompletionTask out;
    out.index = chunk.index;
    out.task_index = chunk.task_index;
    out.task_path = std::move(chunk.task_path);
    // A chunk whose `request_messages` is absent leaves this list empty, so the finished task
    // writes [] where the chunk had nothing.
    if (chunk.request_messages) out.request_messages = std::move(*chunk.request_messages);
    if (chunk.request_choices) out.request_choices = std::move(*chunk.request_choices);
    out.completion =
        vector::completions::response::unary::VectorCompletion::from(std::move(chunk.completion));
    // An absent error stays absent here and is still written, as an explicit null entry, because
    // of `kWriteNull`.
    out.error = std::move(chunk.error);
    return out;
  }
};

}  // namespace kestrune::functions::executions::response::unary

// A function execution, streamed. Its task list holds vector completion tasks
// and nested executions (`FunctionExecutionTaskChunk`, a whole execution chunk
// flattened after the task's own keys), to any depth; the three records are
// declared together because each holds the others. A client keeps the first
// chunk and folds every later one into it with `push`.
//
// `function` and `profile` are written as None when absent; the other optional
// fields are left out. Nesting is bounded by the reading depth limit, so every
// walk over a record that was read stays within it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "agent/completions/response/usage.h"
#include "error.h"
#include "functions/executions/response/output.h"
#include "functions/executions/response/streaming/reasoning_summary_chunk.h"
#include "functions/executions/response/streaming/vector_completion_task_chunk.h"
#include "remote.h"
#include "serde/record.h"

namespace kestrune::functions::executions::response {

// The keys of an execution in their order: the chunk's, and the unary record's
// that is made from it. `reported` flags `reasoning` and `error`, which only
// the unary record writes as None when absent.
template <class T>
constexpr auto function_execution_fields(unsigned reported) {
  return std::tuple(serde::field<&T::id>("id"), serde::field<&T::tasks>("tasks"),
                    serde::field<&T::tasks_errors>("tasks_errors"),
                    serde::field<&T::reasoning>("reasoning", reported),
                    serde::field<&T::output>("output"), serde::field<&T::error>("error", reported),
                    serde::field<&T::created>("created"),
                    serde::field<&T::function>("function", serde::kWriteNull),
                    serde::field<&T::profile>("profile", serde::kWriteNull),
                    serde::field<&T::object>("object"), serde::field<&T::usage>("usage"));
}

// The keys of a nested execution's task in their order, chunk and unary.
template <class T>
constexpr auto execution_task_fields() {
  return std::tuple(serde::field<&T::index>("index"), serde::field<&T::task_index>("task_index"),
                    serde::field<&T::task_path>("task_path"),
                    serde::field<&T::swiss_pool_index>("swiss_pool_index"),
                    serde::field<&T::swiss_round>("swiss_round"),
                    serde::field<&T::split_index>("split_index"),
                    serde::field<&T::execution>("execution", serde::kFlatten));
}

}  // namespace kestrune::functions::executions::response

namespace kestrune::functions::executions::response::streaming {

struct TaskChunk;

using Object =
    serde::Enum<"Object", "scalar.function.execution.chunk", "vector.function.execution.chunk">;

struct FunctionExecutionChunk {
  std::string id;
  std::vector<TaskChunk> tasks;
  std::optional<bool> tasks_errors;
  std::optional<ReasoningSummaryChunk> reasoning;
  std::optional<Output> output;
  std::optional<error::ResponseError> error;
  uint64_t created = 0;
  std::optional<remote::RemotePath> function;
  std::optional<remote::RemotePath> profile;
  Object object;
  std::optional<agent::completions::response::Usage> usage;
  static constexpr std::string_view kName = "FunctionExecutionChunk";
  static constexpr auto fields() {
    return function_execution_fields<FunctionExecutionChunk>(serde::kRequired);
  }
  bool operator==(const FunctionExecutionChunk&) const;

  // Folds a later chunk in: each later task goes into the first task with its
  // `index` (tasks appended by this fold included) when both are of one kind,
  // is dropped when the kinds differ, or is appended as a copy; `tasks_errors`
  // sticks at true; reasoning and usage fold; a later `output` or `error`
  // replaces this one's; `id`, `created`, `function`, `profile` and `object`
  // stay. Fails only when a sum overflows, leaving this chunk partly folded.
  // `later` must be another record.
  [[nodiscard]] std::optional<std::string> push(const FunctionExecutionChunk& later);
};

struct FunctionExecutionTaskChunk {
  uint64_t index = 0;
  uint64_t task_index = 0;
  std::vector<uint64_t> task_path;
  std::optional<uint64_t> swiss_pool_index;
  std::optional<uint64_t> swiss_round;
  std::optional<uint64_t> split_index;
  FunctionExecutionChunk execution;
  static constexpr std::string_view kName = "FunctionExecutionTaskChunk";
  static constexpr auto fields() { return execution_task_fields<FunctionExecutionTaskChunk>(); }
  bool operator==(const FunctionExecutionTaskChunk&) const = default;
};

// A nested execution is tried first: its `object` can only be an execution's.
struct TaskChunk {
  std::variant<FunctionExecutionTaskChunk, VectorCompletionTaskChunk> value;
  static constexpr auto union_info() {
    return serde::untagged<2>("TaskChunk", {"FunctionExecution", "VectorCompletion"});
  }
  bool operator==(const TaskChunk&) const = default;

  uint64_t index() const {
    return std::visit([](const auto& t) { return t.index; }, value);
  }
};

inline bool FunctionExecutionChunk::operator==(const FunctionExecutionChunk& o) const {
  return id == o.id && tasks == o.tasks && tasks_errors == o.tasks_errors &&
         reasoning == o.reasoning && output == o.output && error == o.error &&
         created == o.created && function == o.function && profile == o.profile &&
         object == o.object && usage == o.usage;
}

}  // namespace kestrune::functions::executions::response::streaming

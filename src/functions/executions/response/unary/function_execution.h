// A function execution, finished: made from a fully folded chunk, or read back
// for test normalisation. Every key is always written, the four optional ones
// (`reasoning`, `error`, `function`, `profile`) as None when absent; a nested
// execution task leaves its absent positions out. The three records are
// declared together because each holds the others.
//
// Test normalisation blanks what differs between runs of the same function
// (ID, time stamp, costs, durations), renumbers each task by the last element
// of its path and orders the tasks by (path, swiss round, swiss pool index,
// split index, task index), stably, at every level.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "agent/completions/response/usage.h"
#include "error.h"
#include "functions/executions/response/output.h"
#include "functions/executions/response/streaming/function_execution_chunk.h"
#include "functions/executions/response/unary/reasoning_summary.h"
#include "functions/executions/response/unary/vector_completion_task.h"
#include "remote.h"
#include "serde/record.h"

namespace kestrune::functions::executions::response::unary {

struct Task;

using Object = serde::Enum<"Object", "scalar.function.execution", "vector.function.execution">;

struct FunctionExecution {
  std::string id;
  std::vector<Task> tasks;
  bool tasks_errors = false;
  std::optional<ReasoningSummary> reasoning;
  Output output;
  std::optional<error::ResponseError> error;
  uint64_t created = 0;
  std::optional<remote::RemotePath> function;
  std::optional<remote::RemotePath> profile;
  Object object;
  agent::completions::response::Usage usage;
  static constexpr std::string_view kName = "FunctionExecution";
  static constexpr auto fields() {
    return function_execution_fields<FunctionExecution>(serde::kWriteNull);
  }
  bool operator==(const FunctionExecution&) const;

  // Consumes the chunk: a missing output becomes the error form holding null,
  // a missing usage the all-zero one, a missing `tasks_errors` false.
  static FunctionExecution from(streaming::FunctionExecutionChunk&& chunk);
  // Idempotent; cannot fail. `reasoning`, `output` and `error` stay as read.
  void normalize_for_tests();
};

struct FunctionExecutionTask {
  uint64_t index = 0;
  uint64_t task_index = 0;
  std::vector<uint64_t> task_path;
  std::optional<uint64_t> swiss_pool_index;
  std::optional<uint64_t> swiss_round;
  std::optional<uint64_t> split_index;
  FunctionExecution execution;
  static constexpr std::string_view kName = "FunctionExecutionTask";
  static constexpr auto fields() { return execution_task_fields<FunctionExecutionTask>(); }
  bool operator==(const FunctionExecutionTask&) const = default;
};

// The order tasks take after normalisation; an absent position sorts first.
struct SnapshotSortKey {
  std::vector<uint64_t> task_path;
  std::optional<uint64_t> swiss_round;
  std::optional<uint64_t> swiss_pool_index;
  std::optional<uint64_t> split_index;
  uint64_t task_index = 0;
  auto operator<=>(const SnapshotSortKey&) const = default;
};

// A nested execution is tried first: a vector completion task lacks its keys.
struct Task {
  std::variant<FunctionExecutionTask, VectorCompletionTask> value;
  static constexpr auto union_info() {
    return serde::untagged<2>("Task", {"FunctionExecution", "VectorCompletion"});
  }
  bool operator==(const Task&) const = default;

  SnapshotSortKey snapshot_sort_key() const;
};

inline bool FunctionExecution::operator==(const FunctionExecution& o) const {
  return id == o.id && tasks == o.tasks && tasks_errors == o.tasks_errors &&
         reasoning == o.reasoning && output == o.output && error == o.error &&
         created == o.created && function == o.function && profile == o.profile &&
         object == o.object && usage == o.usage;
}

}  // namespace kestrune::functions::executions::response::unary

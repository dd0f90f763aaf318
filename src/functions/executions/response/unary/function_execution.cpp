/*
 * Builds the finished execution record from a fully folded chunk by consuming it. Nested execution
 * tasks convert recursively through `FunctionExecution::from`, and defaults fill absent output,
 * usage and `tasks_errors`. `normalize_for_tests` clears run-dependent values at every level,
 * renumbers each task from its path, and stably sorts the tasks by `SnapshotSortKey`.
 */
#include "functions/executions/response/unary/function_execution.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace kestrune::functions::executions::response::unary {

namespace {

Task task_from(streaming::TaskChunk&& chunk) {
  if (auto* nested = std::get_if<streaming::FunctionExecutionTaskChunk>(&chunk.value)) {
    // Fields are moved out of the chunk, so the chunk must not be used afterwards.
    return {FunctionExecutionTask{nested->index, nested->task_index, std::move(nested->task_path),
                                  nested->swiss_pool_index, nested->swiss_round,
                                  nested->split_index,
                                  FunctionExecution::from(std::move(nested->execution))}};
  }
  return {VectorCompletionTask::from(
      std::get<streaming::VectorCompletionTaskChunk>(std::move(chunk.value)))};
}

}  // namespace

FunctionExecution FunctionExecution::from(streaming::FunctionExecutionChunk&& chunk) {
  FunctionExecution out;
  out.id = std::move(chunk.id);
  out.tasks.reserve(chunk.tasks.size());
  for (auto& task : chunk.tasks) out.tasks.push_back(task_from(std::move(task)));
  out.tasks_errors = chunk.tasks_errors.value_or(false);
  if (chunk.reasoning) out.reasoning = ReasoningSummary::from(std::move(*chunk.reasoning));
  // An execution that never streamed an output gets the error form holding null.
  out.output = chunk.output ? std::move(*chunk.output) : Output::null_error();
  out.error = std::move(chunk.error);
  out.created = chunk.created;
  out.function = std::move(chunk.function);
  out.profile = std::move(chunk.profile);
  // The object kind is mapped by position, so "scalar.function.execution.chunk" (index 0) becomes
  // "scalar.function.execution".
  out.object = Object::at(chunk.object.index());
  if (chunk.usage) out.usage = std::move(*chunk.usage);
  return out;
}

SnapshotSortKey Task::snapshot_sort_key() const {
  if (const auto* nested = std::get_if<FunctionExecutionTask>(&value)) {
    return {nested->task_path, nested->swiss_round, nested->swiss_pool_index, nested->split_index,
            nested->task_index};
  }
  const auto& task = std::get<VectorCompletionTask>(value);
  // Vector tasks have no swiss or split positions. Their nullopt values sort before any set value
  // when the paths are equal.
  return {task.task_path, std::nullopt, std::nullopt, std::nullopt, task.task_index};
}

void FunctionExecution::normalize_for_tests() {
  id.clear();
  created = 0;
  usage.normalize_for_tests();
  for (Task& task : tasks) {
    std::visit(
        [](auto& t) {
          // A path of [2, 5] gives index 5; an empty path gives 0.
          t.index = t.task_path.empty() ? 0 : t.task_path.back();
          if constexpr (std::is_same_v<std::decay_t<decltype(t)>, FunctionExecutionTask>) {
            // The recursion normalises nested executions before this level sorts.
            t.execution.normalize_for_tests();
          } else {
            t.completion.normalize_for_tests();
          }
        },
        task.value);
  }
  // Zero or one task needs no reordering.
  if (tasks.size() < 2) return;
  // One key per task, not per comparison; the position makes the order stable.
  std::vector<std::pair<SnapshotSortKey, size_t>> keys;
  keys.reserve(tasks.size());
  for (size_t i = 0; i < tasks.size(); ++i) keys.emplace_back(tasks[i].snapshot_sort_key(), i);
  // Pairs compare the original position last, so tasks with equal keys keep their relative order.
  std::sort(keys.begin(), keys.end());
  std::vector<Task> sorted;
  sorted.reserve(tasks.size());
  // Each task is moved exactly once, because the positions in `keys` are a permutation of the
  // indices.
  for (const auto& key : keys) sorted.push_back(std::move(tasks[key.second]));
  tasks = std::move(sorted);
}

}  // namespace kestrune::functions::executions::response::unary

/*
 * Folds a later streamed execution chunk into an earlier one. Tasks are matched by index through
 * `fold_task`, and nested executions recurse through `push`. Reasoning and usage fold,
 * `tasks_errors` only turns on, and a later output or error replaces the earlier one. Each step
 * returns the first overflow message at once, leaving the earlier steps applied.
 */
#include "functions/executions/response/streaming/function_execution_chunk.h"

#include "agent/completions/response/fold.h"

namespace kestrune::functions::executions::response::streaming {

using agent::completions::response::fold_by_index;
using agent::completions::response::fold_optional;
using agent::completions::response::Usage;

namespace {

// Only tasks of one kind merge; a later task of the other kind is dropped.
std::optional<std::string> fold_task(TaskChunk& into, const TaskChunk& later) {
  if (auto* self = std::get_if<FunctionExecutionTaskChunk>(&into.value)) {
    const auto* nested = std::get_if<FunctionExecutionTaskChunk>(&later.value);
    // A nested execution folds only into another nested execution; a vector completion task
    // arriving here is dropped without error.
    return nested ? self->execution.push(nested->execution) : std::nullopt;
  }
  const auto* task = std::get_if<VectorCompletionTaskChunk>(&later.value);
  // Reaching this line means `into` is not a nested execution, so `std::get` finds the vector
  // completion alternative.
  return task ? std::get<VectorCompletionTaskChunk>(into.value).push(*task) : std::nullopt;
}

}  // namespace

std::optional<std::string> FunctionExecutionChunk::push(const FunctionExecutionChunk& later) {
  if (auto error_text = fold_by_index(
          tasks, later.tasks, [](const TaskChunk& t) { return t.index(); }, fold_task)) {
    return error_text;
  }
  // A later false or absent value never clears a true already recorded.
  if (later.tasks_errors == true) tasks_errors = true;
  if (auto overflow =
          fold_optional(reasoning, later.reasoning,
                        [](ReasoningSummaryChunk& self, const ReasoningSummaryChunk& more) {
                          return self.push(more);
                        })) {
    return overflow;
  }
  // Output and error are replaced, not merged; an absent later value keeps the current one.
  if (later.output) output = later.output;
  if (later.error) error = later.error;
  return fold_optional(usage, later.usage,
                       [](Usage& self, const Usage& more) { return self.push(more); });
}

}  // namespace kestrune::functions::executions::response::streaming

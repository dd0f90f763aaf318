/*
 * Folds a later profile computation chunk into an earlier one, merging executions by index and
 * summing usage.
 */
#include "functions/profiles/computations/response/streaming/function_profile_computation_chunk.h"

#include "agent/completions/response/fold.h"

namespace kestrune::functions::profiles::computations::response::streaming {

using agent::completions::response::fold_by_index;
using agent::completions::response::fold_optional;
using agent::completions::response::Usage;

std::optional<std::string> FunctionProfileComputationChunk::push(
    const FunctionProfileComputationChunk& later) {
  // An error from folding an execution returns at once, before executions_errors, profile,
  // fitting_stats and usage are looked at.
  if (auto error_text = fold_by_index(
          executions, later.executions, [](const FunctionExecutionChunk& e) { return e.index; },
          [](FunctionExecutionChunk& into, const FunctionExecutionChunk& e) {
            return into.execution.push(e.execution);
          })) {
    return error_text;
  }
  // Comparing with true treats an absent later flag like false, so the flag can turn on but never
  // off.
  if (later.executions_errors == true) executions_errors = true;
  if (later.profile) profile = later.profile;
  if (later.fitting_stats) fitting_stats = later.fitting_stats;
  // Usage is folded last, so its overflow error comes back after every other field has already
  // been merged.
  return fold_optional(usage, later.usage,
                       [](Usage& self, const Usage& more) { return self.push(more); });
}

}  // namespace kestrune::functions::profiles::computations::response::streaming

// A function profile computation, finished: made from a fully folded chunk, or
// read back for test normalisation, which blanks only the computation's own
// costs and durations (its executions stay as read). Every key is always
// written, an absent `function` as None.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "agent/completions/response/usage.h"
#include "functions/executions/response/unary/function_execution.h"
#include "functions/profile.h"
#include "functions/profiles/computations/response/fitting_stats.h"
#include "functions/profiles/computations/response/streaming/function_profile_computation_chunk.h"
#include "remote.h"
#include "serde/record.h"

namespace kestrune::functions::profiles::computations::response::unary {

// One execution of the function within a computation.
struct FunctionExecution {
  uint64_t index = 0;
  uint64_t dataset = 0;
  uint64_t n = 0;
  uint64_t retry = 0;
  executions::response::unary::FunctionExecution execution;
  static constexpr std::string_view kName = "FunctionExecution";
  static constexpr auto fields() { return computation_execution_fields<FunctionExecution>(); }
  bool operator==(const FunctionExecution&) const = default;

  static FunctionExecution from(streaming::FunctionExecutionChunk&& chunk) {
    return {chunk.index, chunk.dataset, chunk.n, chunk.retry,
            executions::response::unary::FunctionExecution::from(std::move(chunk.execution))};
  }
};

using Object = serde::OneValue<"Object", "function.profile.computation">;

struct FunctionProfileComputation {
  std::string id;
  std::vector<FunctionExecution> executions;
  bool executions_errors = false;
  profile::InlineTasksProfile profile;
  FittingStats fitting_stats;
  uint64_t created = 0;
  std::optional<remote::RemotePath> function;
  Object object;
  agent::completions::response::Usage usage;
  static constexpr std::string_view kName = "FunctionProfileComputation";
  static constexpr auto fields() { return profile_computation_fields<FunctionProfileComputation>(); }
  bool operator==(const FunctionProfileComputation&) const = default;

  // Consumes the chunk: a missing profile becomes one with no tasks, missing
  // statistics all zero, a missing usage the all-zero one.
  static FunctionProfileComputation from(streaming::FunctionProfileComputationChunk&& chunk) {
    FunctionProfileComputation out;
    out.id = std::move(chunk.id);
    out.executions.reserve(chunk.executions.size());
    for (auto& e : chunk.executions)
      out.executions.push_back(FunctionExecution::from(std::move(e)));
    out.executions_errors = chunk.executions_errors.value_or(false);
    if (chunk.profile) out.profile = std::move(*chunk.profile);
    if (chunk.fitting_stats) out.fitting_stats = std::move(*chunk.fitting_stats);
    out.created = chunk.created;
    out.function = std::move(chunk.function);
    if (chunk.usage) out.usage = std::move(*chunk.usage);
    return out;
  }
  void normalize_for_tests() { usage.normalize_for_tests(); }
};

}  // namespace kestrune::functions::profiles::computations::response::unary

// A function profile computation, streamed: the executions of the function
// over a dataset (each a function execution chunk, its keys after the
// execution's own `index`, `dataset`, `n` and `retry`), the fitted profile and
// the fitting statistics. A client keeps the first chunk and folds every later
// one into it with `push`. `function` is written as None when absent; the
// other optional fields are left out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "agent/completions/response/usage.h"
#include "functions/executions/response/streaming/function_execution_chunk.h"
#include "functions/profile.h"
#include "functions/profiles/computations/response/fitting_stats.h"
#include "remote.h"
#include "serde/record.h"

namespace kestrune::functions::profiles::computations::response {

// The keys of one execution within a computation, chunk and unary: its place
// in the computation, then the execution's own keys.
template <class T>
constexpr auto computation_execution_fields() {
  return std::tuple(serde::field<&T::index>("index"), serde::field<&T::dataset>("dataset"),
                    serde::field<&T::n>("n"), serde::field<&T::retry>("retry"),
                    serde::field<&T::execution>("execution", serde::kFlatten));
}

// The keys of a computation in their order: the chunk's, and the unary
// record's that is made from it.
template <class T>
constexpr auto profile_computation_fields() {
  return std::tuple(serde::field<&T::id>("id"), serde::field<&T::executions>("executions"),
                    serde::field<&T::executions_errors>("executions_errors"),
                    serde::field<&T::profile>("profile"),
                    serde::field<&T::fitting_stats>("fitting_stats"),
                    serde::field<&T::created>("created"),
                    serde::field<&T::function>("function", serde::kWriteNull),
                    serde::field<&T::object>("object"), serde::field<&T::usage>("usage"));
}

}  // namespace kestrune::functions::profiles::computations::response

namespace kestrune::functions::profiles::computations::response::streaming {

// One execution of the function within a computation.
struct FunctionExecutionChunk {
  uint64_t index = 0;
  uint64_t dataset = 0;
  uint64_t n = 0;
  uint64_t retry = 0;
  executions::response::streaming::FunctionExecutionChunk execution;
  static constexpr std::string_view kName = "FunctionExecutionChunk";
  static constexpr auto fields() { return computation_execution_fields<FunctionExecutionChunk>(); }
  bool operator==(const FunctionExecutionChunk&) const = default;
};

using Object = serde::OneValue<"Object", "function.profile.computation.chunk">;

struct FunctionProfileComputationChunk {
  std::string id;
  std::vector<FunctionExecutionChunk> executions;
  std::optional<bool> executions_errors;
  std::optional<profile::InlineTasksProfile> profile;
  std::optional<FittingStats> fitting_stats;
  uint64_t created = 0;
  std::optional<remote::RemotePath> function;
  Object object;
  std::optional<agent::completions::response::Usage> usage;
  static constexpr std::string_view kName = "FunctionProfileComputationChunk";
  static constexpr auto fields() { return profile_computation_fields<FunctionProfileComputationChunk>(); }
  bool operator==(const FunctionProfileComputationChunk&) const = default;

  // Folds a later chunk in: each later execution folds into the first one with
  // its `index` (appended ones included; `dataset`, `n` and `retry` stay) or is
  // appended as a copy; `executions_errors` sticks at true; a later `profile`
  // or `fitting_stats` replaces this one's; usage adds up; `id`, `created`,
  // `function` and `object` stay. Fails only when a sum overflows. `later`
  // must be another record.
  [[nodiscard]] std::optional<std::string> push(const FunctionProfileComputationChunk& later);
};

}  // namespace kestrune::functions::profiles::computations::response::streaming

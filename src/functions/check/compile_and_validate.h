// Compiling a transpiled function for one example input and validating what
// comes out (the CV rules): its output length, each compiled task against the
// placeholder or child it calls, the messages and responses of vector
// completions, and each task's output expression over 100 random raw outputs.
// The first failing rule ends the input's check with its message.
//
// Lengths that user expressions produce (a child's or a placeholder's output
// length) size the raw outputs drawn here. Above kMaxOutputLength nothing of
// that size is allocated: an output expression that passes the raw output
// through is judged by the length alone (it cannot match the parent's, which
// is bounded), and for any other the length fails as the expression's own
// failure.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "decimal/decimal.h"
#include "functions/expression/error.h"
#include "functions/function.h"
#include "random/entropy.h"
#include "random/uniform.h"
#include "serde/record.h"

namespace kestrune::functions::check {

using expression::InputValue;
using function::RemoteFunction;

// A branch function's children by name, every one a plain definition.
using Children = serde::IndexMap<RemoteFunction>;
// Per task template: absent when skipped, one task, or a mapped template's tasks.
using CompiledTasks = std::vector<std::optional<task::CompiledTask>>;

inline constexpr uint64_t kMaxOutputLength = uint64_t{1} << 16;

// The function's tasks compiled for `input`, or the first CV message. `text`
// is the input's compact JSON, quoted in every message.
std::optional<std::string> compile_and_validate_one_input(const std::string& text,
                                                          const RemoteFunction& f,
                                                          const InputValue& input,
                                                          const Children* children,
                                                          CompiledTasks& out);

// CV04 to CV09 and CV27 to CV41 for one compiled task.
std::optional<std::string> validate_compiled_task(const std::string& text, uint64_t task_index,
                                                  std::optional<uint64_t> instance,
                                                  const task::Task& task,
                                                  const Children* children);

// One trial's n raw scores as doubles: draws over [0.01, 1) divided by their sum.
template <class Rng>
void draw_scores(uint64_t n, Rng& rng, std::vector<double>& out) {
  out.resize(n);
  double sum = 0;
  for (double& x : out) sum += (x = krandom::uniform_f64(rng, 0.01, 1.0));
  for (double& x : out) x /= sum;
}

// One trial's raw scalar as a double, over [0.01, 0.99).
template <class Rng>
void draw_scalar(Rng& rng, std::vector<double>& out) {
  out.assign(1, krandom::uniform_f64(rng, 0.01, 0.99));
}

// n positive scores adding up to 1 within rounding: draw_scores' doubles read
// as decimals.
std::vector<kdecimal::Decimal> random_scores(uint64_t n, krandom::ThreadRng& rng);

// Fills one trial's raw output as doubles: a scalar's one, or a vector's scores.
using ScoreDraw = std::function<void(std::vector<double>&)>;

// The raw output of one task's trials: one scalar, or a vector of n >= 1 scores.
struct TrialShape {
  bool scalar;
  uint64_t n;
};

// CV10 to CV17 over the trials of one task, each trial's raw output from
// `draw`, the first failure's message. An output expression that passes the
// raw output through takes it as doubles and converts them only where a rule
// needs their decimals; `general` runs the expression on every trial instead,
// the road the faster one must agree with.
std::optional<std::string> output_trials(const std::string& label, const task::Task& task,
                                         const InputValue& input, TrialShape shape,
                                         std::optional<uint64_t> parent_length,
                                         const ScoreDraw& draw, bool general);

// The key of an output in the set of outputs seen by the trials: two outputs
// have equal keys exactly when their compact JSON texts are equal.
std::string duplicate_key(const expression::TaskOutputOwned& out);

// "Input {}, task [{}]" or "Input {}, task [{}][{}]".
std::string task_label(const std::string& text, uint64_t task_index,
                       std::optional<uint64_t> instance = std::nullopt);

// An output length evaluated by an expression; `bounded` refuses it above
// kMaxOutputLength.
expression::Result<uint64_t> output_length(const expression::Expression& e, const InputValue& input,
                                           bool bounded);
inline expression::Result<uint64_t> bounded_output_length(const expression::Expression& e,
                                                          const InputValue& input) {
  return output_length(e, input, true);
}

}  // namespace kestrune::functions::check

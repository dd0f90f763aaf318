/*
 * Checks an alpha scalar leaf function. It applies the structural rules and requires at least two
 * fixed responses per task, then transpiles the function and compiles every task for each example
 * input, with no children. For each compiled vector completion, the score distribution is checked
 * once per task and response count, its compact JSON is recorded to show that the task varies
 * across inputs, and its message and response modalities are gathered. The declared and reached
 * modalities are compared last.
 */
#include "functions/alpha_scalar/check/leaf.h"

#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

#include "functions/alpha/transpile.h"
#include "functions/check/check_modalities.h"
#include "functions/check/check_output_expression.h"
#include "functions/check/check_scalar_fields.h"
#include "functions/check/example_inputs.h"
#include "functions/check/messages.h"
#include "functions/check/opening.h"
#include "serde/codec.h"

namespace kestrune::functions::alpha_scalar::check {
namespace {

namespace fc = functions::check;
using fc::Code;

// What the fixed-value rule needs of one task over all inputs.
struct TaskRecord {
  std::unordered_set<std::string> tasks;  // compact JSON of each distinct compiled task
  bool skipped = false;
};

}  // namespace

std::optional<std::string> check_alpha_leaf_scalar_function(const RemoteFunction& function,
                                                             std::optional<uint64_t> seed) {
  const auto* leaf = std::get_if<LeafFunction>(&function.value);
  if (!leaf) return fc::message(Code::kAS01);
  if (auto error = fc::check_opening(leaf->description, expression::InputSchema{leaf->input_schema},
                                     !leaf->tasks.empty(), Code::kAS03))
    return error;
  // The leaf union holds only vector.completion, so std::get holds. A task with fewer than two
  // fixed responses fails before any input is generated; for example, task 0 with one response
  // reports 0 and 1.
  for (size_t i = 0; i < leaf->tasks.size(); ++i) {
    const auto& task = std::get<VectorCompletionTaskExpression>(leaf->tasks[i].value);
    const size_t count = task.responses.size();
    if (count < 2) return fc::message(Code::kAS10, {fc::num(i), fc::num(count)});
  }

  const function::RemoteFunction f = alpha::transpile(RemoteFunction(function));
  const auto& plain = std::get<function::RemoteScalarFunction>(f.value);
  std::vector<TaskRecord> records(plain.tasks.size());
  // Keyed by task index and response count, so a task is swept again whenever an input yields a
  // different number of responses.
  std::set<std::pair<size_t, uint64_t>> swept;
  fc::Modalities declared, reached;
  // The modalities the input schema declares are gathered once, before any input is streamed.
  fc::collect_schema_modalities(plain.input_schema, declared);

  krandom::ChaCha12 rng = fc::check_rng(seed);
  fc::example_inputs::Stream stream(plain.input_schema,
                                    krandom::ChaCha12::from_seed(rng.next_u64()));
  uint64_t processed = 0;
  while (auto input = stream.next()) {
    const std::string text = serde::to_json(*input);
    fc::CompiledTasks compiled;
    // No children are passed because a leaf's only tasks are vector completions.
    if (auto error = fc::compile_and_validate_one_input(text, f, *input, nullptr, compiled))
      return error;
    for (size_t i = 0; i < compiled.size(); ++i) {
      const task::Task* one = compiled[i] ? std::get_if<task::Task>(&compiled[i]->value) : nullptr;
      const auto* vc = one ? std::get_if<task::VectorCompletionTask>(&one->value) : nullptr;
      if (!vc || !swept.emplace(i, vc->responses.size()).second) continue;
      if (auto error = fc::check_scalar_distribution(i, *input, *one, vc->responses.size()))
        return error;
    }
    for (size_t i = 0; i < compiled.size(); ++i) {
      if (!compiled[i]) {
        records[i].skipped = true;
        continue;
      }
      const task::Task* one = std::get_if<task::Task>(&compiled[i]->value);
      const auto* vc = one ? std::get_if<task::VectorCompletionTask>(&one->value) : nullptr;
      if (!vc) continue;
      // The whole task's JSON is recorded rather than an input text. Two inputs that produce
      // identical messages and responses count once.
      records[i].tasks.insert(serde::to_json(*vc));
      fc::collect_task_modalities(vc->messages, vc->responses, reached);
    }
    ++processed;
  }

  if (processed == 0) return fc::message(Code::kAS18);
  if (processed >= 2) {
    for (size_t i = 0; i < records.size(); ++i) {
      // This is the same rule as in the branch check. Once two or more inputs have run, a task
      // needs two distinct compiled forms, or one form plus a skip.
      if (records[i].tasks.size() + (records[i].skipped ? 1 : 0) < 2) {
        return fc::message(Code::kAS19, {fc::num(i)});
      }
    }
  }
  // Modality coverage is the last rule, so its result, an error or none, becomes the function's
  // result.
  return fc::check_modality_coverage(declared, reached, Code::kAS20);
}

}  // namespace kestrune::functions::alpha_scalar::check

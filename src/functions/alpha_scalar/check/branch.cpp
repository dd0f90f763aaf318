/*
 * Checks an alpha scalar branch function and returns the first failing rule's message. After the
 * structural opening rules, it transpiles the function and streams example inputs from the plain
 * input schema. Each input compiles every task against the children, and each task's output
 * distribution is swept the first time that task compiles. For every task it records the distinct
 * input texts and whether the task was ever skipped, so that over two or more inputs each task
 * must vary. Last, each placeholder's input schema gets its own field check.
 */
#include "functions/alpha_scalar/check/branch.h"

#include <set>
#include <unordered_set>
#include <vector>

#include "functions/alpha/transpile.h"
#include "functions/check/check_output_expression.h"
#include "functions/check/check_scalar_fields.h"
#include "functions/check/example_inputs.h"
#include "functions/check/messages.h"
#include "serde/codec.h"

namespace kestrune::functions::alpha_scalar::check {
namespace {

namespace fc = functions::check;
using fc::Code;

// What the fixed-value rule needs of one task over all inputs.
struct TaskRecord {
  // The distinct input texts of the compiled task; a skip counts as one more distinct outcome.
  std::unordered_set<std::string> inputs;
  bool skipped = false;
};

}  // namespace

std::optional<std::string> check_alpha_branch_scalar_function(const RemoteFunction& function,
                                                               const fc::FullChildren* children,
                                                               std::optional<uint64_t> seed) {
  const auto* branch = std::get_if<BranchFunction>(&function.value);
  if (!branch) return fc::message(Code::kAB01);
  if (auto error = fc::check_opening(branch->description,
                                     expression::InputSchema{branch->input_schema},
                                     !branch->tasks.empty(), Code::kAB03))
    return error;

  // The check runs on the transpiled form, so compiling and validation use the plain code. The
  // function is copied because transpile consumes its argument.
  const function::RemoteFunction f = alpha::transpile(RemoteFunction(function));
  const auto& plain = std::get<function::RemoteScalarFunction>(f.value);
  std::vector<TaskRecord> records(plain.tasks.size());
  // Task indices whose output has already been swept, so each task is swept once however many
  // inputs compile it.
  std::set<size_t> swept;

  krandom::ChaCha12 rng = fc::check_rng(seed);
  std::optional<fc::Children> children_map;
  // Children are converted to the plain form once. Without children, kids stays null.
  if (children) children_map = fc::plain_children(*children);
  const fc::Children* kids = children_map ? &*children_map : nullptr;
  // The stream gets its own seed drawn from the check generator, so a fixed seed always reproduces
  // the same inputs.
  fc::example_inputs::Stream stream(plain.input_schema,
                                    krandom::ChaCha12::from_seed(rng.next_u64()));

  uint64_t processed = 0;
  while (auto input = stream.next()) {
    const std::string text = serde::to_json(*input);
    fc::CompiledTasks compiled;
    if (auto error = fc::compile_and_validate_one_input(text, f, *input, kids, compiled))
      return error;
    for (size_t i = 0; i < compiled.size(); ++i) {
      const task::Task* one = compiled[i] ? std::get_if<task::Task>(&compiled[i]->value) : nullptr;
      // A null entry is a skipped task, and a value that is not a Task is passed over as well.
      if (!one || !swept.insert(i).second) continue;
      if (auto error = fc::check_scalar_distribution(i, *input, *one, std::nullopt)) return error;
    }
    for (size_t i = 0; i < compiled.size(); ++i) {
      if (!compiled[i]) {
        records[i].skipped = true;
      } else if (const auto* one = std::get_if<task::Task>(&compiled[i]->value)) {
        auto input_text = fc::task_input_text(*one);
        // Empty input texts are not recorded, so they never count as variation.
        if (input_text && !input_text->empty()) records[i].inputs.insert(std::move(*input_text));
      }
    }
    ++processed;
  }

  // Producing no example input at all is itself a failure.
  if (processed == 0) return fc::message(Code::kAB09);
  if (processed >= 2) {
    for (size_t i = 0; i < records.size(); ++i) {
      // For example, over three inputs, a task compiled with the same input text every time and
      // never skipped counts 1 and fails. One distinct text plus one skip counts 2 and passes.
      if (records[i].inputs.size() + (records[i].skipped ? 1 : 0) < 2) {
        return fc::message(Code::kAB10, {fc::num(i)});
      }
    }
  }
  for (size_t i = 0; i < plain.tasks.size(); ++i) {
    const auto* p = std::get_if<task::PlaceholderScalarFunctionTaskExpression>(&plain.tasks[i].value);
    if (!p) continue;
    // Only placeholders are checked here, each by its own input schema and with the same seed.
    if (auto error = fc::check_scalar_fields({p->input_schema}, seed)) {
      return fc::message(Code::kAB11, {fc::num(i), *error});
    }
  }
  return std::nullopt;
}

}  // namespace kestrune::functions::alpha_scalar::check

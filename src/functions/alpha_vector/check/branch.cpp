/*
 * Checks an alpha vector branch function and returns the first failing rule's message. Structural
 * rules come first: the variant, the opening, then the scalar share. The function is then
 * transpiled, and seeded example inputs go through vector field checks, compilation, a
 * distribution sweep once per task and shape size, and merged-input validation, while each task's
 * compiled inputs are gathered into a TaskRecord. The variation rules over those records follow,
 * and the placeholder fields come last. One generator seeded from `seed` drives every random step
 * in a fixed order, so the same seed gives the same verdict.
 */
#include "functions/alpha_vector/check/branch.h"

#include <cmath>
#include <map>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

#include "functions/alpha/transpile.h"
#include "functions/check/check_output_expression.h"
#include "functions/check/check_scalar_fields.h"
#include "functions/check/check_vector_fields.h"
#include "functions/check/example_inputs.h"
#include "functions/check/merged_inputs.h"
#include "functions/check/messages.h"
#include "serde/codec.h"

namespace kestrune::functions::alpha_vector::check {
namespace {

namespace fc = functions::check;
using fc::Code;
using fc::message;
using fc::num;

// For one mapped position: how many inputs produced an input text there, and the distinct texts.
struct Position {
  uint64_t observed = 0;
  std::unordered_set<std::string> inputs;
};

// What the fixed-value rules need of one task over all inputs.
struct TaskRecord {
  // A single task's own text, or for a mapped task one bracketed list of every position's text per
  // input.
  std::unordered_set<std::string> inputs;
  std::map<size_t, Position> mapped;  // by position, examined in ascending order
  bool is_mapped = false;
  // Set when, within one input, some later position's text differs from position 0's.
  bool mapped_inputs_differ = false;
  // Set when some input left this task uncompiled; each rule counts it as one extra distinct
  // value.
  bool skipped = false;
};

const fc::MergedInputCodes kMergeCodes{Code::kAW13, Code::kAW15};

// Counts the scalar-like tasks s out of t. A lone scalar-like task fails AW08. From two tasks on,
// more than half fails AW09: s=2, t=3 gives 4 > 3 and fails, while s=1, t=2 gives 2 > 2 and
// passes.
std::optional<std::string> ratio_rules(const BranchFunction& branch) {
  uint64_t s = 0;
  const uint64_t t = branch.tasks.size();
  for (const auto& task : branch.tasks) s += task.scalar_like() ? 1 : 0;
  if (s == t && t == 1) return message(Code::kAW08);
  if (t >= 2 && 2 * s > t) return scalar_share_message(s, t);
  return std::nullopt;
}

// The mapped list is kept as one string, with null for a position that has no text. Two inputs
// whose maps differ at any position therefore count as two distinct inputs.
void record(TaskRecord& r, const task::CompiledTask& entry) {
  if (const auto* one = std::get_if<task::Task>(&entry.value)) {
    auto text = fc::task_input_text(*one);
    if (text && !text->empty()) r.inputs.insert(std::move(*text));
    return;
  }
  const auto& tasks = std::get<std::vector<task::Task>>(entry.value);
  if (tasks.empty()) return;  // a map over nothing records nothing
  std::string all = "[";
  std::optional<std::string> first;
  for (size_t j = 0; j < tasks.size(); ++j) {
    std::optional<std::string> text = fc::task_input_text(tasks[j]);
    if (j) all += ',';
    all += text ? *text : std::string("null");
    if (!text) continue;
    Position& p = r.mapped[j];
    ++p.observed;
    p.inputs.insert(*text);
    // If position 0 has no text, first stays empty and this input cannot set mapped_inputs_differ.
    if (j == 0) first = text;
    if (tasks.size() >= 2 && j > 0 && first && *text != *first) r.mapped_inputs_differ = true;
  }
  all += ']';
  r.inputs.insert(std::move(all));
  r.is_mapped = true;
}

// Three passes in order, so every task is tested for AW18 before any task is tested for AW19. AW18
// fires on fewer than two distinct inputs with no skip: one text on all five inputs gives 1 + 0 <
// 2.
std::optional<std::string> rules_over_inputs(const std::vector<TaskRecord>& records) {
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].inputs.size() + records[i].skipped < 2) return message(Code::kAW18, {num(i)});
  }
  for (size_t i = 0; i < records.size(); ++i) {
    const uint64_t s = records[i].skipped;
    for (const auto& [j, p] : records[i].mapped) {
      // A position seen on two inputs with one text fails AW19. A position seen once and never
      // skipped passes, since one sighting cannot show variation.
      if (p.observed + s >= 2 && p.inputs.size() + s < 2) {
        return message(Code::kAW19, {num(i), num(j)});
      }
    }
  }
  for (size_t i = 0; i < records.size(); ++i) {
    const TaskRecord& r = records[i];
    // A mapped task whose items never differed from each other within any input fails AW20.
    if (r.is_mapped && !r.mapped_inputs_differ && !r.skipped) return message(Code::kAW20, {num(i)});
  }
  return std::nullopt;
}

// Scalar placeholders go through check_scalar_fields (AW21) and vector ones through
// check_vector_fields (AW22), with the lowest failing task index reported.
std::optional<std::string> placeholder_fields(const function::RemoteVectorFunction& f,
                                              std::optional<uint64_t> seed) {
  for (size_t i = 0; i < f.tasks.size(); ++i) {
    const auto& t = f.tasks[i].value;
    if (const auto* p = std::get_if<task::PlaceholderScalarFunctionTaskExpression>(&t)) {
      if (auto error = fc::check_scalar_fields({p->input_schema}, seed)) {
        return message(Code::kAW21, {num(i), *error});
      }
    } else if (const auto* p = std::get_if<task::PlaceholderVectorFunctionTaskExpression>(&t)) {
      fc::VectorFieldsValidation fields{p->input_schema, p->output_length, p->input_split,
                                        p->input_merge};
      if (auto error = fc::check_vector_fields(std::move(fields), seed)) {
        return message(Code::kAW22, {num(i), *error});
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::string scalar_share_message(uint64_t s, uint64_t t) {
  // For example, 5/8 is 62.5 and gives 62, 3/8 is 37.5 and gives 38, and 2/3 is 66.67 and gives
  // 67.
  double percent = static_cast<double>(s) / static_cast<double>(t) * 100;
  // nearbyint rounds in the default mode: to nearest, ties to even.
  auto whole = static_cast<long long>(std::nearbyint(percent));
  return message(Code::kAW09, {num(s), num(t), std::to_string(whole)});
}

std::optional<std::string> check_alpha_branch_vector_function(const RemoteFunction& function,
                                                               const fc::FullChildren* children,
                                                               std::optional<uint64_t> seed) {
  const auto* branch = std::get_if<BranchFunction>(&function.value);
  if (!branch) return message(Code::kAW01);
  if (auto error = fc::check_opening(
          branch->description, alpha::transpile(VectorFunctionInputSchema(branch->input_schema)),
          !branch->tasks.empty(), Code::kAW02))
    return error;
  if (auto error = ratio_rules(*branch)) return error;

  const function::RemoteFunction f = alpha::transpile(RemoteFunction(function));
  const auto& plain = std::get<function::RemoteVectorFunction>(f.value);
  const fc::VectorFieldsValidation fields{plain.input_schema, plain.output_length, plain.input_split,
                                          plain.input_merge};
  std::vector<TaskRecord> records(plain.tasks.size());
  // Pairs of task index and size already swept, so each output length or map count is checked once
  // rather than once per input.
  std::set<std::pair<size_t, uint64_t>> swept;
  std::optional<fc::Children> children_map;
  if (children) children_map = fc::plain_children(*children);
  const fc::Children* kids = children_map ? &*children_map : nullptr;

  krandom::ChaCha12 rng = fc::check_rng(seed);
  fc::example_inputs::Stream stream(plain.input_schema, krandom::ChaCha12::from_seed(rng.next_u64()));
  uint64_t processed = 0;
  while (auto input = stream.next()) {
    const std::string text = serde::to_json(*input);
    if (auto error = fc::check_vector_fields_for_input(fields, text, *input, rng)) return error;
    fc::CompiledTasks compiled;
    if (auto error = fc::compile_and_validate_one_input(text, f, *input, kids, compiled)) return error;
    ++processed;

    auto length = fc::bounded_output_length(plain.output_length, *input);
    const uint64_t l = length ? *length : 0;
    for (size_t i = 0; i < compiled.size(); ++i) {
      if (!compiled[i]) continue;
      std::optional<std::string> error;
      if (const auto* one = std::get_if<task::Task>(&compiled[i]->value)) {
        if (swept.emplace(i, l).second) {
          error = fc::check_vector_distribution(
              i, *input, *one, {fc::VectorRawShape::Kind::kVectorFunction, l}, l);
        }
      } else {
        const auto& tasks = std::get<std::vector<task::Task>>(compiled[i]->value);
        const uint64_t k = tasks.size();
        // The first task of a map stands for all of it; an empty map is skipped. Map sizes 3, 3
        // and 4 sweep at k=3 and at k=4.
        if (k >= 1 && swept.emplace(i, k).second) {
          error = fc::check_vector_distribution(
              i, *input, tasks.front(), {fc::VectorRawShape::Kind::kMappedScalars, k}, l);
        }
      }
      if (error) return error;
    }
    for (size_t i = 0; i < compiled.size(); ++i) {
      if (!compiled[i]) {
        records[i].skipped = true;
      } else {
        record(records[i], *compiled[i]);
      }
    }
    if (auto error = fc::validate_merged_inputs(f, fields, text, *input, kids, rng, kMergeCodes))
      return error;
  }

  if (processed == 0) return message(Code::kAW17);
  if (processed >= 2) {
    if (auto error = rules_over_inputs(records)) return error;
  }
  return placeholder_fields(plain, seed);
}

}  // namespace kestrune::functions::alpha_vector::check

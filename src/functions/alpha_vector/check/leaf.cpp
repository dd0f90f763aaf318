/*
 * Checks an alpha vector leaf function and returns the first failing rule's message. After the
 * variant and opening rules it transpiles the function and streams seeded example inputs. Each
 * input runs vector field checks, compilation, a distribution sweep of each vector completion once
 * per response count, and merged-input validation. Meanwhile responses and media parts are
 * recorded per task. The variation rules follow, then a check that each media kind the schema
 * declares reached some task.
 */
#include "functions/alpha_vector/check/leaf.h"

#include <map>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

#include "functions/alpha/transpile.h"
#include "functions/check/check_modalities.h"
#include "functions/check/check_output_expression.h"
#include "functions/check/check_scalar_fields.h"
#include "functions/check/example_inputs.h"
#include "functions/check/merged_inputs.h"
#include "functions/check/messages.h"
#include "functions/check/opening.h"
#include "serde/codec.h"

namespace kestrune::functions::alpha_vector::check {
namespace {

namespace fc = functions::check;
using fc::Code;
using fc::message;
using fc::num;

// For one response position: how many inputs had a response there, and the distinct serialized
// responses.
struct Position {
  uint64_t observed = 0;
  std::unordered_set<std::string> responses;
};

// What the fixed-value rules need of one task over all inputs.
struct TaskRecord {
  std::map<size_t, Position> positions;  // examined in ascending order
  // Set when, within one input, some response differs from response 0.
  bool responses_differ = false;
  bool skipped = false;
};

const fc::MergedInputCodes kMergeCodes{Code::kAV09, Code::kAV11};

// Each response is serialized to JSON and compared with response 0; an empty response list records
// nothing.
void record(TaskRecord& r, const task::VectorCompletionTask& vc) {
  std::string first;
  for (size_t j = 0; j < vc.responses.size(); ++j) {
    std::string text = serde::to_json(vc.responses[j]);
    if (j == 0) {
      first = text;
    } else if (text != first) {
      r.responses_differ = true;
    }
    Position& p = r.positions[j];
    ++p.observed;
    p.responses.insert(std::move(text));
  }
}

// AV16 fires for a position seen on two inputs with one response and no skip. AV17 fires for a
// task never skipped whose responses never differed. A task that compiled but never to a vector
// completion keeps responses_differ false, so it fails here too.
std::optional<std::string> rules_over_inputs(const std::vector<TaskRecord>& records) {
  for (size_t i = 0; i < records.size(); ++i) {
    const uint64_t s = records[i].skipped;
    for (const auto& [j, p] : records[i].positions) {
      if (p.observed + s >= 2 && p.responses.size() + s < 2) {
        return message(Code::kAV16, {num(i), num(j)});
      }
    }
  }
  for (size_t i = 0; i < records.size(); ++i) {
    if (!records[i].responses_differ && !records[i].skipped) return message(Code::kAV17, {num(i)});
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> check_alpha_leaf_vector_function(const RemoteFunction& function,
                                                             std::optional<uint64_t> seed) {
  const auto* leaf = std::get_if<LeafFunction>(&function.value);
  if (!leaf) return message(Code::kAV01);
  if (auto error = fc::check_opening(
          leaf->description, alpha::transpile(VectorFunctionInputSchema(leaf->input_schema)),
          !leaf->tasks.empty(), Code::kAV03))
    return error;

  const function::RemoteFunction f = alpha::transpile(RemoteFunction(function));
  const auto& plain = std::get<function::RemoteVectorFunction>(f.value);
  const fc::VectorFieldsValidation fields{plain.input_schema, plain.output_length, plain.input_split,
                                          plain.input_merge};
  std::vector<TaskRecord> records(plain.tasks.size());
  std::set<std::pair<size_t, uint64_t>> swept;
  fc::Modalities declared, reached;
  fc::collect_schema_modalities(plain.input_schema, declared);

  krandom::ChaCha12 rng = fc::check_rng(seed);
  fc::example_inputs::Stream stream(plain.input_schema, krandom::ChaCha12::from_seed(rng.next_u64()));
  uint64_t processed = 0;
  while (auto input = stream.next()) {
    const std::string text = serde::to_json(*input);
    if (auto error = fc::check_vector_fields_for_input(fields, text, *input, rng)) return error;
    fc::CompiledTasks compiled;
    if (auto error = fc::compile_and_validate_one_input(text, f, *input, nullptr, compiled))
      return error;
    ++processed;

    // The function's length for this input, evaluated once when first needed.
    std::optional<uint64_t> length;
    for (size_t i = 0; i < compiled.size(); ++i) {
      // Only a single vector completion is swept, once per task and response count: response
      // counts 2, 2, 3 sweep twice.
      const task::Task* one = compiled[i] ? std::get_if<task::Task>(&compiled[i]->value) : nullptr;
      const auto* vc = one ? std::get_if<task::VectorCompletionTask>(&one->value) : nullptr;
      const uint64_t r = vc ? vc->responses.size() : 0;
      if (!vc || !swept.emplace(i, r).second) continue;
      if (!length) {
        auto l = fc::bounded_output_length(plain.output_length, *input);
        length = l ? *l : 0;
      }
      if (auto error = fc::check_vector_distribution(
              i, *input, *one, {fc::VectorRawShape::Kind::kVectorCompletion, r}, *length))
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
      // Media are gathered only from vector completions, from both their messages and their
      // responses.
      fc::collect_task_modalities(vc->messages, vc->responses, reached);
      record(records[i], *vc);
    }
    if (auto error =
            fc::validate_merged_inputs(f, fields, text, *input, nullptr, rng, kMergeCodes))
      return error;
  }

  // No example input fails AV15; the variation rules need at least two inputs.
  if (processed == 0) return message(Code::kAV15);
  if (processed >= 2) {
    if (auto error = rules_over_inputs(records)) return error;
  }
  // Reached last, after every per-input and variation rule has passed.
  return fc::check_modality_coverage(declared, reached, Code::kAV18);
}

}  // namespace kestrune::functions::alpha_vector::check

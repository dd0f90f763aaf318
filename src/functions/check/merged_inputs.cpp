/*
 * Compiles input_split against the input to get a list of items, then for each index subset that
 * random_subsets draws rebuilds an array of those items, compiles input_merge over it and runs the
 * merged value through compile_and_validate_one_input. The first failure ends the loop and is
 * returned as is; `codes` picks the wording for split and merge failures, and nullopt means every
 * subset passed.
 */
#include "functions/check/merged_inputs.h"

#include <vector>

#include "functions/check/messages.h"
#include "functions/expression/compile.h"
#include "functions/expression/scope.h"
#include "serde/codec.h"

namespace kestrune::functions::check {

std::optional<std::string> validate_merged_inputs(const RemoteFunction& f,
                                                  const VectorFieldsValidation& fields,
                                                  const std::string& text, const InputValue& input,
                                                  const Children* children,
                                                  krandom::ChaCha12& rng,
                                                  const MergedInputCodes& codes) {
  expression::CompileScope scope;
  expression::Params params{&input, std::nullopt, std::nullopt, &scope};
  auto split = expression::compile_one<std::vector<InputValue>>(fields.input_split, params);
  // A split failure returns before random_subsets is called, so `rng` is left unadvanced.
  if (!split) return message(codes.split_failed, {text, split.error().display()});
  const auto& items = *split;
  for (const auto& subset : random_subsets(items.size(), 3, rng)) {
    expression::InputArray chosen;
    chosen.reserve(subset.size());
    // The indices address `items`, so each must be below items.size().
    for (uint64_t j : subset) chosen.push_back(items[j]);
    InputValue array{std::move(chosen)};
    expression::CompileScope merge_scope;
    expression::Params merge_params{&array, std::nullopt, std::nullopt, &merge_scope};
    auto merged = expression::compile_one<InputValue>(fields.input_merge, merge_params);
    if (!merged) {
      return message(codes.merge_failed, {text, subset_text(subset), merged.error().display()});
    }
    CompiledTasks ignored;
    // The merged input's JSON text is the input label in any CV message; the compiled tasks go
    // into a throwaway and are dropped.
    if (auto error =
            compile_and_validate_one_input(serde::to_json(*merged), f, *merged, children, ignored))
      return error;
  }
  return std::nullopt;
}

}  // namespace kestrune::functions::check

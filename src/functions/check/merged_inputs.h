// The merged-input validation of the alpha vector checks: an input's items,
// split apart and merged back in random subsets, must give inputs that
// compile and validate like the input itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "functions/check/check_vector_fields.h"
#include "functions/check/compile_and_validate.h"
#include "functions/check/messages.h"

namespace kestrune::functions::check {

// The two codes that differ between the leaf and branch checks.
struct MergedInputCodes {
  Code split_failed;  // input text, error
  Code merge_failed;  // input text, subset, error
};

// Splits `input` with `fields`, merges three random subsets of two or more
// items (drawn from `rng`) and compiles and validates each merged input with
// `f`; the first failure's message, CV messages unchanged.
std::optional<std::string> validate_merged_inputs(const RemoteFunction& f,
                                                  const VectorFieldsValidation& fields,
                                                  const std::string& text, const InputValue& input,
                                                  const Children* children,
                                                  krandom::ChaCha12& rng,
                                                  const MergedInputCodes& codes);

}  // namespace kestrune::functions::check

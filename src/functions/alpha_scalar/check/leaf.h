// The quality check of an alpha scalar leaf function: structural rules, then
// every example input compiled and validated, each task's output expression
// swept once per response count, and finally the rules over all inputs: the
// compiled tasks must vary with the input, and media the schema declares must
// reach the tasks as content parts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "functions/alpha_scalar/function.h"

namespace kestrune::functions::alpha_scalar::check {

// The first failing rule's message, or none; a seed gives the same verdict each time.
std::optional<std::string> check_alpha_leaf_scalar_function(const RemoteFunction& function,
                                                             std::optional<uint64_t> seed);

}  // namespace kestrune::functions::alpha_scalar::check

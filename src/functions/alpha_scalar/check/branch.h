// The quality check of an alpha scalar branch function: structural rules,
// then every example input compiled and validated against the children, each
// task's output expression swept once, and finally the rules over all inputs
// (task inputs must vary) and the placeholders' field sets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "functions/alpha_scalar/function.h"
#include "functions/check/opening.h"

namespace kestrune::functions::alpha_scalar::check {

// The first failing rule's message, or none. Without a seed the generators
// start from operating-system entropy; a seed gives the same verdict each time.
std::optional<std::string> check_alpha_branch_scalar_function(
    const RemoteFunction& function, const functions::check::FullChildren* children,
    std::optional<uint64_t> seed);

}  // namespace kestrune::functions::alpha_scalar::check

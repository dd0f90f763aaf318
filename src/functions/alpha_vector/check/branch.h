// The quality check of an alpha vector branch function. Besides what the scalar
// branch check does, every example input runs the vector field checks on the
// function's own output length, split and merge, and random subsets of its
// items are merged into inputs that must compile and validate too. Over all
// inputs, task inputs and each mapped position's inputs must vary, and mapped
// inputs must differ from each other for some input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "functions/alpha_vector/function.h"
#include "functions/check/opening.h"

namespace kestrune::functions::alpha_vector::check {

// The first failing rule's message, or none; a seed gives the same verdict each time.
std::optional<std::string> check_alpha_branch_vector_function(
    const RemoteFunction& function, const functions::check::FullChildren* children,
    std::optional<uint64_t> seed);

// AW09: s scalar-like tasks out of t, with the share as a whole percentage
// (computed in double precision, an exact half going to the even neighbour).
std::string scalar_share_message(uint64_t s, uint64_t t);

}  // namespace kestrune::functions::alpha_vector::check

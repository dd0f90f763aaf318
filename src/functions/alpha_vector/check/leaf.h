// The quality check of an alpha vector leaf function. Besides what the scalar
// leaf check does, every example input runs the vector field checks on the
// function's own output length, split and merge, and random subsets of its
// items are merged into inputs that must compile and validate too. Over all
// inputs, each response position must vary, and a task's responses must
// differ from each other for some input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "functions/alpha_vector/function.h"

namespace kestrune::functions::alpha_vector::check {

// The first failing rule's message, or none; a seed gives the same verdict each time.
std::optional<std::string> check_alpha_leaf_vector_function(const RemoteFunction& function,
                                                             std::optional<uint64_t> seed);

}  // namespace kestrune::functions::alpha_vector::check

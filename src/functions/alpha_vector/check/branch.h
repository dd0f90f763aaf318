// The quality check of an alpha vector branch function.
#pragma once

#include <cstdint>
#include <string>

namespace kestrune::functions::alpha_vector::check {

// AW09: s scalar-like tasks out of t, with the share as a whole percentage
// (computed in double precision, an exact half going to the even neighbour).
std::string scalar_share_message(uint64_t s, uint64_t t);

}  // namespace kestrune::functions::alpha_vector::check

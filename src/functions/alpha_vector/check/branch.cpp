#include "functions/alpha_vector/check/branch.h"

#include <cmath>

namespace kestrune::functions::alpha_vector::check {

std::string scalar_share_message(uint64_t s, uint64_t t) {
  double percent = static_cast<double>(s) / static_cast<double>(t) * 100;
  // nearbyint rounds in the default mode: to nearest, ties to even.
  auto whole = static_cast<long long>(std::nearbyint(percent));
  return "AW09: At most 50% of tasks in a branch vector function may be scalar-like, found " +
         std::to_string(s) + "/" + std::to_string(t) + " (" + std::to_string(whole) + "%)";
}

}  // namespace kestrune::functions::alpha_vector::check

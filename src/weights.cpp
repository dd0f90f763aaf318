/*
 * Flattens either form of `Weights` into (weight, invert) pairs in list order, so callers need not
 * branch on the variant; the plain form gives false for every invert.
 */
#include "weights.h"

namespace kestrune::weights {

std::vector<std::pair<kdecimal::Decimal, bool>> Weights::to_weights_and_invert() const {
  std::vector<std::pair<kdecimal::Decimal, bool>> out;
  if (const auto* plain = std::get_if<0>(&value)) {
    out.reserve(plain->size());
    for (const auto& w : *plain) out.emplace_back(w, false);
  } else {
    const auto& entries = std::get<1>(value);
    out.reserve(entries.size());
    for (const auto& e : entries) out.emplace_back(e.weight, e.invert.value_or(false));
  }
  return out;
}

}  // namespace kestrune::weights

#include "weights.h"

#include "arbitrary_util.h"
#include "random/record_guard.h"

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

WeightsEntry arbitrary_weights_entry(krandom::Builder& b) {
  krandom::RecordGuard<WeightsEntry> guard(b);
  WeightsEntry e;
  e.weight = arbitrary_util::arbitrary_decimal(b);
  if (b.flag()) e.invert = b.flag();
  return e;
}

Weights arbitrary_weights(krandom::Builder& b) {
  krandom::RecordGuard<Weights> guard(b);
  Weights w;
  // The highest bit of a 32-bit draw picks the form.
  if (b.u32() >> 31 == 0) {
    w.value.emplace<0>(arbitrary_util::arbitrary_vec_decimal(b));
  } else {
    w.value.emplace<1>(krandom::draw_list(b, arbitrary_weights_entry));
  }
  return w;
}

}  // namespace kestrune::weights

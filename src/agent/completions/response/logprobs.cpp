/*
 * Accumulates streamed log-probabilities: each later content or refusal list is appended, or
 * copied when none is held.
 */
#include "agent/completions/response/logprobs.h"

#include "agent/completions/response/fold.h"

namespace kestrune::agent::completions::response {
namespace {

void append(std::vector<Logprob>& self, const std::vector<Logprob>& later) {
  self.insert(self.end(), later.begin(), later.end());
}

}  // namespace

// `fold_optional` returns nothing here, since `append` is void.
void Logprobs::push(const Logprobs& later) {
  (void)fold_optional(content, later.content, append);
  (void)fold_optional(refusal, later.refusal, append);
}

}  // namespace kestrune::agent::completions::response

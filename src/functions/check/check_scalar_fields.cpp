/*
 * Validates a scalar placeholder's input schema: the permutation count must reach two before
 * anything is drawn, and then the example stream, seeded or from entropy, must yield at least one
 * input or the check fails with SF01.
 */
#include "functions/check/check_scalar_fields.h"

#include "functions/check/example_inputs.h"
#include "functions/check/messages.h"

namespace kestrune::functions::check {

krandom::ChaCha12 check_rng(std::optional<uint64_t> seed) {
  return seed ? krandom::ChaCha12::from_seed(*seed) : krandom::ChaCha12::from_entropy();
}

std::string too_few_inputs(uint64_t n) {
  return message(Code::kQI01, {num(n)});
}

std::optional<std::string> check_scalar_fields(ScalarFieldsValidation fields,
                                               std::optional<uint64_t> seed) {
  uint64_t n = example_inputs::inner_permutations(fields.input_schema);
  if (n < 2) return too_few_inputs(n);
  example_inputs::Stream stream(fields.input_schema, check_rng(seed));
  bool any = false;
  while (stream.next()) any = true;
  if (!any) return message(Code::kSF01);
  return std::nullopt;
}

}  // namespace kestrune::functions::check

#include "functions/check/check_scalar_fields.h"

#include "functions/check/example_inputs.h"

namespace kestrune::functions::check {

krandom::ChaCha12 check_rng(std::optional<uint64_t> seed) {
  return seed ? krandom::ChaCha12::from_seed(*seed) : krandom::ChaCha12::from_entropy();
}

std::string too_few_inputs(uint64_t n) {
  return "QI01: input_schema must produce at least 2 distinct example inputs, got " +
         std::to_string(n);
}

std::optional<std::string> check_scalar_fields(ScalarFieldsValidation fields,
                                               std::optional<uint64_t> seed) {
  uint64_t n = example_inputs::inner_permutations(fields.input_schema);
  if (n < 2) return too_few_inputs(n);
  example_inputs::Stream stream(fields.input_schema, check_rng(seed));
  bool any = false;
  while (stream.next()) any = true;
  if (!any) return "SF01: Failed to generate any example inputs from input_schema";
  return std::nullopt;
}

}  // namespace kestrune::functions::check

// The field-set check of a scalar placeholder: its input schema must yield at
// least two example inputs, and the generators must produce one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "functions/expression/input_schema.h"
#include "random/chacha.h"
#include "serde/record.h"

namespace kestrune::functions::check {

struct ScalarFieldsValidation {
  expression::InputSchema input_schema;
  static constexpr std::string_view kName = "ScalarFieldsValidation";
  static constexpr auto fields() {
    return std::tuple(serde::field<&ScalarFieldsValidation::input_schema>("input_schema"));
  }
};

// The checks' main generator: the 64-bit seeding of a given seed, else 32 bytes
// of operating-system entropy.
krandom::ChaCha12 check_rng(std::optional<uint64_t> seed);

// QI01 for fewer than two permutations, SF01 when nothing could be drawn.
std::optional<std::string> check_scalar_fields(ScalarFieldsValidation fields,
                                               std::optional<uint64_t> seed);

// The QI01 message for a permutation count.
std::string too_few_inputs(uint64_t n);

}  // namespace kestrune::functions::check

// The checks of a vector field set (input schema, output length, split and
// merge) and the pieces the alpha vector checks share with them: equality of
// inputs up to key order, the array-length check of merged inputs, and random
// subsets of split items.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "functions/expression/expression.h"
#include "functions/expression/input_schema.h"
#include "functions/expression/input_value.h"
#include "functions/function.h"
#include "random/chacha.h"
#include "serde/record.h"

namespace kestrune::functions::check {

using expression::Expression;
using expression::InputSchema;
using expression::InputValue;

// The fields of a vector function that a vector placeholder carries.
struct VectorFieldsValidation {
  InputSchema input_schema;
  Expression output_length;
  Expression input_split;
  Expression input_merge;
  static constexpr std::string_view kName = "VectorFieldsValidation";
  static constexpr auto fields() {
    using T = VectorFieldsValidation;
    return std::tuple(serde::field<&T::input_schema>("input_schema"),
                      serde::field<&T::output_length>("output_length"),
                      serde::field<&T::input_split>("input_split"),
                      serde::field<&T::input_merge>("input_merge"));
  }
};

// QI01 for fewer than two permutations; then every rule of
// `check_vector_fields_for_input` over each example input; VF22 when none
// could be drawn.
std::optional<std::string> check_vector_fields(VectorFieldsValidation fields,
                                               std::optional<uint64_t> seed);

// VF01 to VF21 for one input: the output length, the split into single items,
// the merge back into the input, and merges of random subsets of the items.
// `text` is the input's compact JSON; `rng` draws the subsets.
std::optional<std::string> check_vector_fields_for_input(const VectorFieldsValidation& fields,
                                                         const std::string& text,
                                                         const InputValue& input,
                                                         krandom::ChaCha12& rng);

// Equal kinds and values; object members compared by key whatever their order;
// an integer never equals a number.
bool inputs_equal(const InputValue& a, const InputValue& b);

// Checks array lengths only, following objects into declared properties and
// arrays into their elements; `path` names the value in the message.
std::optional<std::string> validate_input_against_schema(const InputValue& value,
                                                         const InputSchema& schema,
                                                         const std::string& path);

// `count` ascending index subsets of 0 .. n-1, each of at least two indices;
// none when n < 2.
std::vector<std::vector<uint64_t>> random_subsets(uint64_t n, uint64_t count,
                                                  krandom::ChaCha12& rng);

// A subset as written in messages: "[0, 2, 3]".
std::string subset_text(const std::vector<uint64_t>& subset);

}  // namespace kestrune::functions::check

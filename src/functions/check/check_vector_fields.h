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

#include "functions/expression/input_schema.h"
#include "functions/expression/input_value.h"
#include "random/chacha.h"

namespace kestrune::functions::check {

using expression::InputSchema;
using expression::InputValue;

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

// The seven built-in evaluations an expression may name instead of code. Each
// target type accepts only some of them and rejects the others.
#pragma once

#include "serde/record.h"

namespace kestrune::functions::expression {

using Special =
    serde::Enum<"Special", "input", "output", "task_output_l1_normalized",
                "task_output_weighted_sum", "input_items_output_length",
                "input_items_optional_context_split", "input_items_optional_context_merge">;

}  // namespace kestrune::functions::expression

// What every alpha check shares before its first example input: the
// description and size rules and the children turned into plain definitions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "functions/check/compile_and_validate.h"
#include "functions/check/messages.h"
#include "functions/expression/input_schema.h"
#include "functions/full_function.h"
#include "serde/record.h"

namespace kestrune::functions::check {

// A branch check's children as given: any published definition by name.
using FullChildren = serde::IndexMap<full_function::FullRemoteFunction>;

inline constexpr uint64_t kMaxDescriptionBytes = 350;

// QD01 when blank after trimming Unicode white space; QD02 above 350 bytes.
std::optional<std::string> check_description(std::string_view description);

// The rules every alpha check applies in this order before its first example
// input: the description, at least two distinct inputs of `schema` (QI01),
// then at least one task (`no_tasks` otherwise).
std::optional<std::string> check_opening(std::string_view description,
                                         const expression::InputSchema& schema, bool has_tasks,
                                         Code no_tasks);

// Plain children copied, alpha ones copied and transpiled.
Children plain_children(const FullChildren& children);

// The compact JSON of a task's compiled input, for the fixed-value rules;
// none for a vector completion, which has no input.
std::optional<std::string> task_input_text(const task::Task& task);

}  // namespace kestrune::functions::check

/*
 * Runs the checks shared at the start of a function check and returns the first failing message,
 * or none when all pass. The description must contain a non-white-space character and fit a byte
 * limit. The input schema must allow at least two distinct inputs, and at least one task must
 * exist. The file also converts full children into plain definitions and serialises a task's input
 * to JSON.
 */
#include "functions/check/opening.h"

#include "functions/check/check_scalar_fields.h"
#include "functions/check/example_inputs.h"
#include "functions/check/messages.h"
#include "serde/codec.h"

namespace kestrune::functions::check {
namespace {

// The code points with the Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f ||
         c == 0x205f || c == 0x3000;
}

// Descriptions are valid UTF-8 (they were read as str), so decoding needs no checks.
bool blank(std::string_view s) {
  // An empty description runs no iterations and counts as blank.
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    // The sequence length comes from the lead byte, for example 0xe3 gives 3.
    int len = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
    // The mask keeps the lead byte's payload bits, 0x1f, 0x0f or 0x07 for lengths 2 to 4. For
    // U+3000, encoded as e3 80 80, this gives 3, then 0xc0, then 0x3000.
    char32_t c = len == 1 ? b : b & (0x7f >> len);
    // The bound stops decoding at a sequence cut short by the string's end.
    for (int k = 1; k < len && i + k < s.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
    }
    if (!is_white_space(c)) return false;
    i += len;
  }
  return true;
}

}  // namespace

std::optional<std::string> check_description(std::string_view description) {
  // Blankness is checked before size, so a long all-white-space description gets QD01 rather than
  // QD02.
  if (blank(description)) return message(Code::kQD01);
  if (description.size() > kMaxDescriptionBytes) {
    return message(Code::kQD02, {num(description.size()), num(kMaxDescriptionBytes)});
  }
  return std::nullopt;
}

std::optional<std::string> check_opening(std::string_view description,
                                         const expression::InputSchema& schema, bool has_tasks,
                                         Code no_tasks) {
  if (auto error = check_description(description)) return error;
  const uint64_t n = example_inputs::inner_permutations(schema);
  // The count itself is passed along, so the message can report 0 or 1.
  if (n < 2) return too_few_inputs(n);
  // The task check comes last, so input errors take precedence over a missing task list.
  if (!has_tasks) return message(no_tasks);
  return std::nullopt;
}

Children plain_children(const FullChildren& children) {
  Children out;
  for (const auto& [name, child] : children.entries) {
    out.insert(name, full_function::FullRemoteFunction(child).to_plain());
  }
  return out;
}

std::optional<std::string> task_input_text(const task::Task& task) {
  return std::visit(
      [](const auto& t) -> std::optional<std::string> {
        // Only task variants that have an `input` member are serialised; the others yield none.
        if constexpr (requires { t.input; }) {
          return serde::to_json(t.input);
        } else {
          return std::nullopt;
        }
      },
      task.value);
}

}  // namespace kestrune::functions::check

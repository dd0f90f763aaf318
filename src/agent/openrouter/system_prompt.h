// The system prompt of an OpenRouter agent: a role and a text, both required.
// Kept as given by `prepare` (even empty, which `validate` then rejects).
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <variant>

#include "serde/codec.h"

namespace kestrune::agent::openrouter::system_prompt {

using SystemPromptRole = serde::BytesNamedEnum<"SystemPromptRole", "system", "developer">;

struct SystemPrompt {
  SystemPromptRole role;
  std::string content;
  static constexpr std::string_view kName = "SystemPrompt";
  static constexpr auto fields() {
    return std::tuple(serde::field<&SystemPrompt::role>("role"),
                      serde::field<&SystemPrompt::content>("content"));
  }
  bool operator==(const SystemPrompt&) const = default;

  std::optional<std::string> validate() const {
    if (content.empty()) return "system_prompt.content must not be empty";
    return std::nullopt;
  }
};

}  // namespace kestrune::agent::openrouter::system_prompt

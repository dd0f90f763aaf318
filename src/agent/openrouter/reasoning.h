// Reasoning options of an OpenRouter agent. Setting a budget, an effort or a
// summary implies `enabled`, so `prepare` fills it in; options equal to the
// router's default vanish, and a reasoning that asks for nothing goes away.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <variant>

#include "serde/codec.h"

namespace kestrune::agent::openrouter::reasoning {

using ReasoningEffort =
    serde::BytesNamedEnum<"ReasoningEffort", "none", "minimal", "low", "medium", "high", "xhigh">;

using ReasoningSummaryVerbosity =
    serde::BytesNamedEnum<"ReasoningSummaryVerbosity", "auto", "concise", "detailed">;

struct Reasoning {
  std::optional<bool> enabled;
  std::optional<uint64_t> max_tokens;
  std::optional<ReasoningEffort> effort;
  std::optional<ReasoningSummaryVerbosity> summary_verbosity;
  static constexpr std::string_view kName = "Reasoning";
  static constexpr auto fields() {
    return std::tuple(serde::field<&Reasoning::enabled>("enabled"),
                      serde::field<&Reasoning::max_tokens>("max_tokens"),
                      serde::field<&Reasoning::effort>("effort"),
                      serde::field<&Reasoning::summary_verbosity>("summary_verbosity"));
  }
  bool operator==(const Reasoning&) const = default;

  // Nothing asked for gives nothing.
  static std::optional<Reasoning> prepare(Reasoning reasoning);
  std::optional<std::string> validate() const;
};

}  // namespace kestrune::agent::openrouter::reasoning

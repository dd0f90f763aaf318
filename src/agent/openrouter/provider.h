// Provider routing preferences of an OpenRouter agent. `order` is a preference
// list (first occurrences kept, in order); `only`, `ignore` and `quantizations`
// are sets (sorted and de-duplicated); flags equal to the router's default and
// empty lists disappear, and so does a provider left with nothing.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "serde/codec.h"

namespace kestrune::agent::openrouter::provider {

// Declaration order is the sort order ("int4" lowest, "unknown" highest).
using ProviderQuantization =
    serde::BytesNamedEnum<"ProviderQuantization", "int4", "int8", "fp4", "fp6", "fp8", "fp16", "bf16",
                          "fp32", "unknown">;

struct Provider {
  std::optional<bool> allow_fallbacks;
  std::optional<bool> require_parameters;
  std::optional<std::vector<std::string>> order;
  std::optional<std::vector<std::string>> only;
  std::optional<std::vector<std::string>> ignore;
  std::optional<std::vector<ProviderQuantization>> quantizations;
  static constexpr std::string_view kName = "Provider";
  static constexpr auto fields() {
    return std::tuple(serde::field<&Provider::allow_fallbacks>("allow_fallbacks"),
                      serde::field<&Provider::require_parameters>("require_parameters"),
                      serde::field<&Provider::order>("order"),
                      serde::field<&Provider::only>("only"),
                      serde::field<&Provider::ignore>("ignore"),
                      serde::field<&Provider::quantizations>("quantizations"));
  }
  bool operator==(const Provider&) const = default;

  // Nothing left gives nothing.
  static std::optional<Provider> prepare(Provider provider);
  std::optional<std::string> validate() const;
};

}  // namespace kestrune::agent::openrouter::provider

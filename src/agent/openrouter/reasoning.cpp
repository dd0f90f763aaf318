// Canonical form and rules of reasoning options.
#include "agent/openrouter/reasoning.h"

namespace kestrune::agent::openrouter::reasoning {

// A zero `max_tokens` and an "auto" summary are dropped as defaults. When `enabled` is absent,
// nothing else set removes the whole record; otherwise `enabled` becomes explicitly true, so
// {"effort":"none"} gains "enabled":true. An explicit {"enabled":false} stays as it is.
std::optional<Reasoning> Reasoning::prepare(Reasoning r) {
  if (r.max_tokens == 0u) r.max_tokens.reset();
  if (r.summary_verbosity && *r.summary_verbosity == "auto") r.summary_verbosity.reset();
  if (!r.enabled) {
    if (!r.max_tokens && !r.summary_verbosity && !r.effort) return std::nullopt;
    r.enabled = true;
  }
  return r;
}

std::optional<std::string> Reasoning::validate() const {
  // Only an explicit false counts as disabled. After `prepare`, an absent `enabled` together with
  // other options cannot occur.
  bool disabled = enabled == false;
  if (max_tokens) {
    // The token range is checked before the conflict with disabled, so a too-large count is
    // reported even when `enabled` is false.
    if (*max_tokens > 2147483647u) return "`reasoning.max_tokens` must be at most 2147483647";
    if (disabled) return "`reasoning.enabled` cannot be false if `reasoning.max_tokens` is set";
    return std::nullopt;
  }
  if (!disabled) return std::nullopt;
  if (effort) return "`reasoning.enabled` cannot be false if `reasoning.effort` is set";
  if (summary_verbosity)
    return "`reasoning.enabled` cannot be false if `reasoning.summary_verbosity` is set";
  return std::nullopt;
}

}  // namespace kestrune::agent::openrouter::reasoning

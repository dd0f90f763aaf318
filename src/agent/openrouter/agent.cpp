// Canonical form, rules and content ID of an OpenRouter definition. `prepare`
// drops every value equal to the router's default, so that definitions meaning
// the same get the same ID; floats compare numerically (-0.0 is 0, NaN stays).
#include "agent/openrouter/agent.h"

#include <algorithm>
#include <cmath>

#include "agent/completions/message/prompt.h"
#include "content_id.h"

namespace kestrune::agent::openrouter::agent {
namespace {

// Resets the optional only when it holds exactly the default. For doubles `==` compares
// numerically, so -0.0 equals 0.0 and is dropped, while NaN equals nothing and always stays.
template <class T>
void drop_if(std::optional<T>& x, const T& default_value) {
  if (x && *x == default_value) x.reset();
}

// A present list goes through `prompt::prepare` only when it has messages. Emptiness is checked
// again afterwards, so a list given empty, or left empty by that call, is removed in the same
// pass.
void prepare_messages(std::optional<std::vector<Message>>& messages) {
  if (!messages) return;
  if (!messages->empty()) completions::message::prompt::prepare(*messages);
  if (messages->empty()) messages.reset();
}

// Zero biases go, then keys sort by bytes ("10" before "9"); a map emptied here
// stays present, only one given empty disappears.
void prepare_logit_bias(std::optional<serde::IndexMap<int64_t>>& bias) {
  if (!bias) return;
  if (bias->entries.empty()) {
    bias.reset();
    return;
  }
  // Zero weights are erased before sorting, so only the surviving keys are reordered. For example
  // {"9":5,"10":0,"11":-3} becomes {"11":-3,"9":5}.
  bias->erase_if([](const std::string&, int64_t weight) { return weight == 0; });
  bias->sort_by_key();
}

// The finiteness test comes first because NaN fails both range comparisons and would otherwise
// pass. Bounds are inclusive: temperature 2 passes and 2.5 fails. The bounds are passed as text so
// the message reads "-2" and not a formatted double.
std::optional<std::string> validate_f64(std::string_view key, const std::optional<double>& x,
                                        double min, double max, std::string_view min_text,
                                        std::string_view max_text) {
  if (!x) return std::nullopt;
  if (!std::isfinite(*x)) return "`" + std::string(key) + "` must be a finite number";
  if (*x < min || *x > max) {
    return "`" + std::string(key) + "` must be between " + std::string(min_text) + " and " +
           std::string(max_text);
  }
  return std::nullopt;
}

std::optional<std::string> validate_u64(std::string_view key, const std::optional<uint64_t>& x) {
  // The value is unsigned, so only the upper bound, 2^31-1, needs checking. For example,
  // 2147483648 fails.
  if (x && *x > 2147483647u) return "`" + std::string(key) + "` must be between 0 and 2147483647";
  return std::nullopt;
}

// Entries are checked in stored order and the first failure is returned. After `prepare` the keys
// are byte-sorted, so an empty key comes first: {"1a":1,"":1} reports the empty key.
std::optional<std::string> validate_logit_bias(const serde::IndexMap<int64_t>& bias) {
  for (const auto& [key, value] : bias.entries) {
    if (key.empty()) return "`logit_bias` keys cannot be empty";
    if (!std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return "`logit_bias` keys must be stringified token IDs";
    }
    // A lone "0" is a valid key; "007" is rejected.
    if (key.size() > 1 && key[0] == '0') return "`logit_bias` keys cannot have leading zeros";
    if (value < -100 || value > 100) return "`logit_bias` values must be between -100 and 100";
  }
  return std::nullopt;
}

// Rules up to `logit_bias`, in order.
std::optional<std::string> validate_head(const AgentBase& a) {
  // The model is checked first, so an empty model is reported even when later fields, such as
  // temperature 9, are also out of range.
  if (a.model.empty()) return "`model` string cannot be empty";
  if (a.synthetic_reasoning && a.output_mode == "instruction") {
    return "`synthetic_reasoning` cannot be true when `output_mode` is \"instruction\"";
  }
  // `prepare` has already removed 0 and 1, so the values that reach this check are 2 and up, and 2
  // through 20 pass.
  if (a.top_logprobs && *a.top_logprobs > 20) return "`top_logprobs` must be at most 20";
  if (a.mcp_servers) {
    if (auto e = mcp::mcp_servers::validate(*a.mcp_servers)) return e;
  }
  if (a.laboratories) {
    if (auto e = laboratory::laboratories::validate(*a.laboratories)) return e;
  }
  if (a.client_kestrune_mcp) {
    if (auto e = client_kestrune_mcp::validate(*a.client_kestrune_mcp)) return e;
  }
  if (auto e = validate_f64("frequency_penalty", a.frequency_penalty, -2, 2, "-2", "2")) return e;
  // The logit_bias result is returned directly because it is the last rule here. `validate_tail`
  // runs only when this whole group passes.
  if (a.logit_bias) return validate_logit_bias(*a.logit_bias);
  return std::nullopt;
}

// Rules after `logit_bias`, in order.
std::optional<std::string> validate_tail(const AgentBase& a) {
  if (auto e = validate_u64("max_completion_tokens", a.max_completion_tokens)) return e;
  if (auto e = validate_f64("presence_penalty", a.presence_penalty, -2, 2, "-2", "2")) return e;
  if (a.stop) {
    if (auto e = a.stop->validate()) return e;
  }
  if (auto e = validate_f64("temperature", a.temperature, 0, 2, "0", "2")) return e;
  if (auto e = validate_f64("top_p", a.top_p, 0, 1, "0", "1")) return e;
  if (auto e = validate_u64("max_tokens", a.max_tokens)) return e;
  if (auto e = validate_f64("min_p", a.min_p, 0, 1, "0", "1")) return e;
  if (a.provider) {
    if (auto e = a.provider->validate()) return e;
  }
  if (a.reasoning) {
    if (auto e = a.reasoning->validate()) return e;
  }
  if (auto e = validate_f64("repetition_penalty", a.repetition_penalty, 0, 2, "0", "2")) return e;
  if (auto e = validate_f64("top_a", a.top_a, 0, 1, "0", "1")) return e;
  if (auto e = validate_u64("top_k", a.top_k)) return e;
  // The system prompt is the last rule, so its message appears only when every other field is
  // valid.
  if (a.system_prompt) return a.system_prompt->validate();
  return std::nullopt;
}

}  // namespace

void AgentBase::prepare() {
  drop_if(synthetic_reasoning, false);
  // Both 0 and 1 are removed; 2 and above stay.
  if (top_logprobs && *top_logprobs <= 1) top_logprobs.reset();
  prepare_messages(prefix_messages);
  prepare_messages(suffix_messages);
  mcp::prepare(mcp_servers);
  laboratory::prepare(laboratories);
  client_kestrune_mcp::prepare(client_kestrune_mcp);
  drop_if(frequency_penalty, 0.0);
  prepare_logit_bias(logit_bias);
  drop_if(max_completion_tokens, uint64_t{0});
  drop_if(presence_penalty, 0.0);
  // Nested `prepare` calls take the value and return an optional. Assigning the result back
  // removes the member when nothing meaningful is left; for example, "stop":[] disappears.
  if (stop) stop = stop::Stop::prepare(std::move(*stop));
  drop_if(temperature, 1.0);
  drop_if(top_p, 1.0);
  drop_if(max_tokens, uint64_t{0});
  drop_if(min_p, 0.0);
  if (provider) provider = provider::Provider::prepare(std::move(*provider));
  if (reasoning) reasoning = reasoning::Reasoning::prepare(std::move(*reasoning));
  drop_if(repetition_penalty, 1.0);
  drop_if(top_a, 0.0);
  drop_if(top_k, uint64_t{0});
  // `output_mode` is not optional, so it is never dropped and is always written, even when it
  // holds its default.
  if (verbosity && *verbosity == "medium") verbosity.reset();
}

// Run this on a prepared definition: rules such as the zero-bias exemption and the top_logprobs
// range rely on `prepare` having already dropped default values.
std::optional<std::string> AgentBase::validate() const {
  if (auto e = validate_head(*this)) return e;
  return validate_tail(*this);
}

// The hash is taken of the definition as it currently stands. Calling it after `prepare` is what
// gives equal IDs to definitions that differ only in default values.
std::string AgentBase::id() const {
  return serde::json_content_id(*this);
}

}  // namespace kestrune::agent::openrouter::agent

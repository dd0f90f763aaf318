/*
 * Turns agent definitions into resolved agents. Each `convert` is called on an rvalue and moves
 * pieces out of its definition. `AgentBase`, the remote holders and the fallback holders all end
 * in `InlineAgentBase::convert`, which picks the kind by variant index and runs `resolve`. The
 * first error is passed up unchanged. `full_id` and `inline_agent` only read resolved agents.
 */
#include "agent/agent.h"

#include <utility>

namespace kestrune::agent::agent {
namespace {

// The kind's prepare, validate and id; the resolved agent takes the same
// position in InlineAgent as the definition has in InlineAgentBase. It is made
// in place: a definition is large, and each move is paid again when freed.
template <size_t I, class Base>
std::optional<std::string> resolve(Base& base, InlineAgent& out) {
  // Validation runs on the prepared definition, not the raw one as it was read.
  base.prepare();
  if (auto error = base.validate()) return error;
  // A validation error returns before this line, so `out` is not touched on failure.
  auto& resolved = out.value.template emplace<I>();
  // The ID must be taken before the next line moves `base` away.
  resolved.id = base.id();
  resolved.base = std::move(base);
  return std::nullopt;
}

}  // namespace

const std::string& InlineAgent::id() const {
  // Every kind's resolved agent has an `id` member, so the visitor returns a reference that points
  // into `value`.
  return std::visit([](const auto& a) -> const std::string& { return a.id; }, value);
}

std::optional<std::string> InlineAgentBase::convert(InlineAgent& out) && {
  std::optional<std::string> error;
  // The runtime index becomes a compile-time constant `i`, so `resolve<i.value>` fills the same
  // position of `InlineAgent`.
  serde::visit_alternative<decltype(value)>(
      value.index(), [&](auto i) { error = resolve<i.value>(std::get<i.value>(value), out); });
  return error;
}

std::optional<std::string> AgentBase::convert(Agent& out) && {
  if (auto* remote = std::get_if<RemoteAgentBase>(&value)) {
    auto& resolved = out.value.emplace<RemoteAgent>();
    if (auto error = std::move(remote->base).convert(resolved.agent)) return error;
    resolved.description = std::move(remote->description);
    return std::nullopt;
  }
  return std::move(std::get<InlineAgentBase>(value)).convert(out.value.emplace<InlineAgent>());
}

std::string InlineAgentWithFallbacks::full_id() const {
  const std::string& primary = agent.id();
  if (!fallbacks) return primary;
  std::string out;
  // This is only a capacity hint; longer IDs just make the string grow.
  out.reserve(primary.size() + 22 * fallbacks->size());
  out += primary;
  // For example, IDs "a" then fallbacks "b", "c" give "abc".
  for (const InlineAgent& fallback : *fallbacks) out += fallback.id();
  return out;
}

std::optional<std::string> InlineAgentBaseWithFallbacks::convert(InlineAgentWithFallbacks& out) && {
  if (auto error = std::move(base).convert(out.agent)) return error;
  // An empty list resolves to absent, so a reused `out` never keeps old fallbacks.
  out.fallbacks.reset();
  if (!fallbacks || fallbacks->empty()) return std::nullopt;
  std::vector<InlineAgent> resolved(fallbacks->size());
  for (size_t i = 0; i < fallbacks->size(); ++i) {
    // On a failure here, `out.agent` is already resolved but `out.fallbacks` stays absent.
    if (auto error = std::move((*fallbacks)[i]).convert(resolved[i])) return error;
  }
  out.fallbacks = std::move(resolved);
  return std::nullopt;
}

std::optional<std::string> RemoteAgentBaseWithFallbacks::convert(RemoteAgentWithFallbacks& out) && {
  if (auto error = std::move(base).convert(out.agent)) return error;
  out.description = std::move(description);
  return std::nullopt;
}

const InlineAgentWithFallbacks& AgentWithFallbacks::inline_agent() const {
  // For a remote agent this gives the inline agent held inside it, so both forms can be used the
  // same way.
  if (const auto* remote = std::get_if<RemoteAgentWithFallbacks>(&value)) return remote->agent;
  return std::get<InlineAgentWithFallbacks>(value);
}

}  // namespace kestrune::agent::agent

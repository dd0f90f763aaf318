#include "agent/continuation.h"

#include "base64.h"
#include "serde/codec.h"
#include "serde/json_parse.h"

namespace kestrune::agent::continuation {
namespace {

// Tokens are read with a shallower nesting limit than the rest of the kit: a
// value 128 containers deep is already refused.
constexpr int kMaxTokenDepth = 127;

// Whether no container lies more than `limit` levels deep; walks without recursion.
bool within_depth(const serde::Value& root, int limit) {
  std::vector<std::pair<const serde::Value*, int>> stack = {{&root, 0}};
  while (!stack.empty()) {
    auto [v, depth] = stack.back();
    stack.pop_back();
    if (!v->is_list() && !v->is_map()) continue;
    if (depth + 1 > limit) return false;
    if (v->is_list()) {
      for (const auto& item : v->as_list()) stack.emplace_back(&item, depth + 1);
    } else {
      for (const auto& [key, item] : v->as_map()) stack.emplace_back(&item, depth + 1);
    }
  }
  return true;
}

}  // namespace

std::string Continuation::to_string() const {
  return base64::encode(serde::to_json(*this));
}

std::optional<Continuation> Continuation::try_from_string(std::string_view token) {
  std::optional<std::string> bytes = base64::decode(token);
  if (!bytes) return std::nullopt;
  std::optional<serde::Value> parsed = serde::parse_json(*bytes, /*keep_repeated_keys=*/true);
  if (!parsed || !within_depth(*parsed, kMaxTokenDepth)) return std::nullopt;
  Continuation out;
  serde::ReadState st;
  if (!serde::read_value(*parsed, out, st)) return std::nullopt;
  return out;
}

}  // namespace kestrune::agent::continuation

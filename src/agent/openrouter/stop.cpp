// Canonical form and rules of stop sequences.
#include "agent/openrouter/stop.h"

#include <algorithm>

namespace kestrune::agent::openrouter::stop {

// A single string passes through unchanged. For a list, an empty one gives nothing, a one-element
// one becomes that plain string, and a longer one is sorted and de-duplicated.
std::optional<Stop> Stop::prepare(Stop stop) {
  auto* list = std::get_if<std::vector<std::string>>(&stop.value);
  if (!list) return stop;
  if (list->empty()) return std::nullopt;
  // The size check runs before de-duplication, so ["a","a"] stays the list ["a"] rather than
  // becoming a string.
  if (list->size() == 1) return Stop{std::move(list->front())};
  std::sort(list->begin(), list->end());
  // std::unique only drops adjacent equal elements, which is why the sort comes first;
  // ["b","a","b"] becomes ["a","b"].
  list->erase(std::unique(list->begin(), list->end()), list->end());
  return stop;
}

std::optional<std::string> Stop::validate() const {
  if (const auto* text = std::get_if<std::string>(&value)) {
    if (text->empty()) return "`stop` string cannot be empty";
    return std::nullopt;
  }
  // The variant has just these two alternatives, so once the string case has returned, the value
  // must be a list.
  for (const auto& s : std::get<std::vector<std::string>>(value)) {
    if (s.empty()) return "`stop` strings cannot be empty";
  }
  return std::nullopt;
}

}  // namespace kestrune::agent::openrouter::stop

// Canonical form and rules of provider routing preferences.
#include "agent/openrouter/provider.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace kestrune::agent::openrouter::provider {
namespace {

template <class T>
void sort_unique(std::optional<std::vector<T>>& list) {
  if (!list) return;
  if (list->empty()) {
    list.reset();
    return;
  }
  // A list given in order is common, and the stable sort's buffer is not free.
  if (!std::is_sorted(list->begin(), list->end())) std::stable_sort(list->begin(), list->end());
  list->erase(std::unique(list->begin(), list->end()), list->end());
}

// Lists up to this length are deduplicated by scanning, without a set.
constexpr size_t kScanned = 16;

// Later repetitions go; the order of preference stays.
void keep_first_occurrences(std::optional<std::vector<std::string>>& list) {
  if (!list) return;
  if (list->empty()) {
    list.reset();
    return;
  }
  if (list->size() <= kScanned) {
    // A short list is compacted in place, each text looked for among those kept.
    auto kept = list->begin();
    for (auto it = list->begin(); it != list->end(); ++it) {
      if (std::find(list->begin(), kept, *it) != kept) continue;
      if (kept != it) *kept = std::move(*it);
      ++kept;
    }
    list->erase(kept, list->end());
    return;
  }
  // The set views strings owned by `kept`, which is reserved up front so that
  // its elements never move.
  std::unordered_set<std::string_view> seen;
  std::vector<std::string> kept;
  kept.reserve(list->size());
  for (std::string& s : *list) {
    if (seen.count(s)) continue;
    kept.push_back(std::move(s));
    seen.insert(kept.back());
  }
  *list = std::move(kept);
}

std::optional<std::string> no_empty(const std::optional<std::vector<std::string>>& list,
                                    std::string_view key) {
  if (!list) return std::nullopt;
  for (const auto& s : *list) {
    if (s.empty()) return "`provider." + std::string(key) + "` strings cannot be empty";
  }
  return std::nullopt;
}

}  // namespace

std::optional<Provider> Provider::prepare(Provider p) {
  if (p.allow_fallbacks == true) p.allow_fallbacks.reset();
  if (p.require_parameters == false) p.require_parameters.reset();
  keep_first_occurrences(p.order);
  sort_unique(p.only);
  sort_unique(p.ignore);
  sort_unique(p.quantizations);
  if (!p.allow_fallbacks && !p.require_parameters && !p.order && !p.only && !p.ignore &&
      !p.quantizations) {
    return std::nullopt;
  }
  return p;
}

std::optional<std::string> Provider::validate() const {
  if (auto e = no_empty(order, "order")) return e;
  if (auto e = no_empty(only, "only")) return e;
  return no_empty(ignore, "ignore");
}

}  // namespace kestrune::agent::openrouter::provider

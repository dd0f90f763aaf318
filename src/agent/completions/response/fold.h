// Folding later values into accumulated ones, as merging streamed chunks does.
//   - An optional value that only the later side has is copied; when both have
//     one, the two are folded.
//   - A list is folded by each entry's `index`: a later entry goes into the first
//     accumulated entry with the same index, entries appended earlier in the
//     same fold included, or is appended as a copy. Long lists look positions up
//     in a table of first occurrences instead of scanning, which keeps the
//     first-match rule and stays linear.
// Folds may fail (a sum that overflows); the first error ends the fold and is
// returned, leaving the accumulated side partly folded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace kestrune::agent::completions::response {

// `fold(accumulated, later)` returns an error text or nothing, or is void.
template <class T, class Fold>
std::optional<std::string> fold_optional(std::optional<T>& into, const std::optional<T>& later,
                                         Fold fold) {
  if (!later) return std::nullopt;
  if (!into) {
    into = later;
    return std::nullopt;
  }
  if constexpr (std::is_void_v<decltype(fold(*into, *later))>) {
    fold(*into, *later);
    return std::nullopt;
  } else {
    return fold(*into, *later);
  }
}

// `index_of(entry)` gives an entry's index; `fold(accumulated, later)` merges one
// pair and returns an error text or nothing. The first error ends the fold.
// `into` and `later` must be distinct lists.
template <class T, class IndexOf, class Fold>
std::optional<std::string> fold_by_index(std::vector<T>& into, const std::vector<T>& later,
                                         IndexOf index_of, Fold fold) {
  // Short lists, as most streamed chunks have, are cheaper to scan than to index.
  constexpr size_t kScanLimit = 16;
  bool scan = into.size() + later.size() <= kScanLimit;
  std::unordered_map<uint64_t, size_t> first;
  if (!scan) {
    first.reserve(into.size() + later.size());
    for (size_t i = 0; i < into.size(); ++i) first.emplace(index_of(into[i]), i);
  }
  for (const T& entry : later) {
    uint64_t index = index_of(entry);
    size_t at = into.size();
    if (scan) {
      for (size_t i = 0; i < into.size(); ++i) {
        if (index_of(into[i]) == index) {
          at = i;
          break;
        }
      }
    } else if (auto it = first.find(index); it != first.end()) {
      at = it->second;
    }
    if (at == into.size()) {
      if (!scan) first.emplace(index, into.size());
      into.push_back(entry);
    } else if (auto error = fold(into[at], entry)) {
      return error;
    }
  }
  return std::nullopt;
}

}  // namespace kestrune::agent::completions::response

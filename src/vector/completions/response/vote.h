// One vote that one agent of a swarm cast during a vector completion. The kit
// carries votes as the service sent them: no ID is recomputed, no weight or
// vote range-checked, `vote` and `responses_ids` need not have one length, and
// `completion_index` need not name an existing per-agent completion. Only test
// normalisation looks inside: it orders votes by `flat_swarm_index` and
// renumbers `completion_index` with the per-agent completions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "decimal/decimal.h"
#include "decimal_readers.h"
#include "serde/record.h"

namespace kestrune::vector::completions::response::vote {

struct Vote {
  std::string agent_full_id;
  std::string agent_id;
  uint64_t swarm_index = 0;
  uint64_t flat_swarm_index = 0;
  std::string prompt_id;
  std::vector<std::string> responses_ids;
  std::vector<kdecimal::Decimal> vote;
  kdecimal::Decimal weight;
  // A default, so that the list form may stop after eight values.
  std::optional<uint64_t> completion_index;
  static constexpr std::string_view kName = "Vote";
  static constexpr auto fields() {
    using T = Vote;
    return std::tuple(
        serde::field<&T::agent_full_id>("agent_full_id"), serde::field<&T::agent_id>("agent_id"),
        serde::field<&T::swarm_index>("swarm_index"),
        serde::field<&T::flat_swarm_index>("flat_swarm_index"),
        serde::field<&T::prompt_id>("prompt_id"), serde::field<&T::responses_ids>("responses_ids"),
        serde::field<&T::vote>("vote"), serde::field<&T::weight>("weight"),
        serde::field<&T::completion_index>("completion_index", serde::kDefault));
  }
  bool operator==(const Vote&) const = default;
};

}  // namespace kestrune::vector::completions::response::vote

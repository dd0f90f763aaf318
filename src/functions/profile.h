// The weights fitted for a function's tasks: one `TaskProfile` per task, plus
// optional `Weights`. A task's profile refers to one published elsewhere, holds
// an inline profile (a nested tasks profile, or a swarm), or is a placeholder.
// The kit carries profiles as the service sent them: nothing is validated or
// resolved, and nothing ties the number of weights to the number of tasks.
//
// A task profile is read as the first form that fits; a mapping that fits no
// other form is a placeholder and its content is dropped.
#pragma once

#include <optional>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "random/builder.h"
#include "remote.h"
#include "serde/record.h"
#include "swarm.h"
#include "weights.h"

namespace kestrune::functions::profile {

struct TaskProfile;

struct InlineTasksProfile {
  std::vector<TaskProfile> tasks;
  std::optional<weights::Weights> weights;
  static constexpr std::string_view kName = "InlineTasksProfile";
  static constexpr auto fields() {
    return std::tuple(serde::field<&InlineTasksProfile::tasks>("tasks"),
                      serde::field<&InlineTasksProfile::weights>("weights"));
  }
  bool operator==(const InlineTasksProfile&) const;
};

struct InlineProfile {
  std::variant<InlineTasksProfile, swarm::InlineSwarmBase> value;
  static constexpr auto union_info() {
    return serde::untagged<2>("InlineProfile", {"Tasks", "Swarm"});
  }
  bool operator==(const InlineProfile&) const = default;
};

// Any mapping; written as an empty dict.
struct PlaceholderProfile {
  static constexpr std::string_view kName = "PlaceholderProfile";
  static constexpr bool kMapOnly = true;
  static constexpr auto fields() { return std::tuple<>(); }
  bool operator==(const PlaceholderProfile&) const = default;
};

struct TaskProfile {
  std::variant<remote::RemotePath, InlineProfile, PlaceholderProfile> value;
  static constexpr auto union_info() {
    return serde::untagged<3>("TaskProfile", {"Remote", "Inline", "Placeholder"});
  }
  bool operator==(const TaskProfile&) const = default;

  // Generated profiles are never swarms: a flag for a tasks profile, then a
  // flag for a remote path, else a placeholder. No guard of its own.
  static TaskProfile arbitrary(krandom::Builder& b);
};

inline bool InlineTasksProfile::operator==(const InlineTasksProfile& o) const {
  return tasks == o.tasks && weights == o.weights;
}

}  // namespace kestrune::functions::profile

// The resolved form of an agent definition of any kind: its content ID first,
// then the kind's prepared keys, flattened into the same object.
#pragma once

#include <string>
#include <tuple>
#include <utility>

#include "serde/record.h"

namespace kestrune::agent {

template <class Base>
struct ResolvedAgent {
  std::string id;
  Base base;
  static constexpr std::string_view kName = "Agent";
  static constexpr auto fields() {
    return std::tuple(serde::field<&ResolvedAgent::id>("id"),
                      serde::field<&ResolvedAgent::base>("base", serde::kFlatten));
  }
  bool operator==(const ResolvedAgent&) const = default;

  // Takes a prepared, valid definition.
  static ResolvedAgent make(Base base) {
    std::string id = base.id();
    return {std::move(id), std::move(base)};
  }
};

}  // namespace kestrune::agent

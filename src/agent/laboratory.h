// Laboratories: container environments attached to an agent (an image, its
// environment variables as ordered name/value pairs, a working directory). The
// list is a set in meaning: `prepare` sorts pairs and laboratories by a total
// order over every field, so equal environments hash equally, and `validate`
// rejects what is then duplicated.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "laboratories.h"
#include "serde/codec.h"

namespace kestrune::agent::laboratory {

// One environment variable, name then value; a name may occur in several pairs.
using EnvPair = std::pair<std::string, std::string>;

struct Laboratory {
  laboratories::LaboratoryImage image;
  std::optional<std::vector<EnvPair>> env;
  std::optional<std::string> cwd;
  static constexpr std::string_view kName = "Laboratory";
  static constexpr auto fields() {
    return std::tuple(serde::field<&Laboratory::image>("image"),
                      serde::field<&Laboratory::env>("env", serde::kDefault),
                      serde::field<&Laboratory::cwd>("cwd", serde::kDefault));
  }
  bool operator==(const Laboratory&) const = default;
  // By image (inline first), env (absent first, pair by pair), cwd (absent first).
  std::weak_ordering operator<=>(const Laboratory& o) const;
};

using Laboratories = std::vector<Laboratory>;

namespace laboratories {

// Pairs sorted, empty env and a cwd of "/" made absent, the list sorted; an
// empty list gives nothing.
std::optional<Laboratories> prepare(Laboratories labs);
// Every image first, then the first duplicate, for a prepared list.
std::optional<std::string> validate(const Laboratories& labs);

}  // namespace laboratories

inline void prepare(std::optional<Laboratories>& labs) {
  if (labs) labs = laboratories::prepare(std::move(*labs));
}

}  // namespace kestrune::agent::laboratory

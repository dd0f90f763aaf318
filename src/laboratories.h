// Laboratory images: what an agent's laboratory container is built from, either
// a container file given inline or an image in a registry pinned by exactly one
// tag or digest. Reading tries the inline form first, so a mapping holding
// `containerfile` is inline whatever else it holds. Validation returns the
// message of the first failing rule and never fails itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "serde/record.h"

namespace kestrune::laboratories {

struct InlineLaboratoryImage {
  std::string containerfile;  // the build recipe
  static constexpr std::string_view kName = "InlineLaboratoryImage";
  static constexpr auto fields() {
    return std::tuple(serde::field<&InlineLaboratoryImage::containerfile>("containerfile"));
  }
  bool operator==(const InlineLaboratoryImage&) const = default;

  std::optional<std::string> validate() const;
};

// The pin is kept as its two wire keys; reading guarantees that exactly one is
// present, and equal images therefore have the same kind of pin.
struct RegistryLaboratoryImage {
  std::string registry;  // host or host:port
  std::string name;      // components separated by "/"
  std::optional<std::string> tag;
  std::optional<std::string> digest;
  static constexpr std::string_view kName = "RegistryLaboratoryImage";
  static constexpr auto fields() {
    return std::tuple(serde::field<&RegistryLaboratoryImage::registry>("registry"),
                      serde::field<&RegistryLaboratoryImage::name>("name"),
                      serde::field<&RegistryLaboratoryImage::tag>("tag"),
                      serde::field<&RegistryLaboratoryImage::digest>("digest"));
  }
  bool operator==(const RegistryLaboratoryImage&) const = default;

  static RegistryLaboratoryImage with_tag(std::string registry, std::string name, std::string tag) {
    return {std::move(registry), std::move(name), std::move(tag), std::nullopt};
  }
  static RegistryLaboratoryImage with_digest(std::string registry, std::string name,
                                             std::string digest) {
    return {std::move(registry), std::move(name), std::nullopt, std::move(digest)};
  }

  // Exactly one of `tag` and `digest`, checked once every key is read.
  std::optional<std::string> read_check() const;
  std::optional<std::string> validate() const;
};

struct LaboratoryImage {
  std::variant<InlineLaboratoryImage, RegistryLaboratoryImage> value;
  static constexpr auto union_info() {
    return serde::untagged<2>("LaboratoryImage", {"Inline", "Registry"});
  }
  bool operator==(const LaboratoryImage&) const = default;

  std::optional<std::string> validate() const;
};

}  // namespace kestrune::laboratories

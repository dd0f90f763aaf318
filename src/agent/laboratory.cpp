// Orderings, canonical form and rules of an agent's laboratory list.
#include "agent/laboratory.h"

#include <algorithm>

namespace kestrune::agent::laboratory {
namespace {

using kestrune::laboratories::InlineLaboratoryImage;
using kestrune::laboratories::LaboratoryImage;
using kestrune::laboratories::RegistryLaboratoryImage;

// A tag pins before a digest; then the pin's text.
std::weak_ordering compare_registry(const RegistryLaboratoryImage& a,
                                    const RegistryLaboratoryImage& b) {
  // Images from different repositories order by registry, then name; only the same repository
  // reaches the pin.
  if (auto c = std::tie(a.registry, a.name) <=> std::tie(b.registry, b.name); c != 0) return c;
  bool a_digest = !a.tag.has_value();
  bool b_digest = !b.tag.has_value();
  // false orders before true, so a tag pin sorts ahead of a digest pin whatever their texts.
  if (a_digest != b_digest) return a_digest <=> b_digest;
  // The pin's text is the tag when set, else the digest, else empty.
  const std::string& a_pin = a.tag ? *a.tag : a.digest.value_or("");
  const std::string& b_pin = b.tag ? *b.tag : b.digest.value_or("");
  return a_pin <=> b_pin;
}

std::weak_ordering compare_image(const LaboratoryImage& a, const LaboratoryImage& b) {
  if (a.value.index() != b.value.index()) return a.value.index() <=> b.value.index();
  if (const auto* ia = std::get_if<InlineLaboratoryImage>(&a.value)) {
    // The indices are equal here, so b holds an inline image too and std::get cannot throw.
    return ia->containerfile <=> std::get<InlineLaboratoryImage>(b.value).containerfile;
  }
  return compare_registry(std::get<RegistryLaboratoryImage>(a.value),
                          std::get<RegistryLaboratoryImage>(b.value));
}

}  // namespace

std::weak_ordering Laboratory::operator<=>(const Laboratory& o) const {
  if (auto c = compare_image(image, o.image); c != 0) return c;
  // std::optional orders absent before present; present env vectors compare pair by pair, with a
  // prefix first.
  if (auto c = env <=> o.env; c != 0) return c;
  return cwd <=> o.cwd;
}

namespace laboratories {

std::optional<Laboratories> prepare(Laboratories labs) {
  if (labs.empty()) return std::nullopt;
  for (Laboratory& lab : labs) {
    // An empty env becomes absent, so the two forms compare alike.
    if (lab.env && lab.env->empty()) lab.env.reset();
    // Sorting makes the given pair order irrelevant; repeated pairs stay.
    if (lab.env) std::stable_sort(lab.env->begin(), lab.env->end());
    // A cwd of "/" counts as no cwd, so the two forms become duplicates.
    if (lab.cwd && *lab.cwd == "/") lab.cwd.reset();
  }
  std::stable_sort(labs.begin(), labs.end());
  return labs;
}

std::optional<std::string> validate(const Laboratories& labs) {
  for (const Laboratory& lab : labs) {
    // Image errors are checked before duplicates, so a bad image is reported even when duplicates
    // also exist.
    if (auto e = lab.image.validate()) return "`laboratories` image: " + *e;
  }
  // Sorted by a total order, so equal laboratories are neighbours.
  for (size_t i = 1; i < labs.size(); ++i) {
    // Comparing only neighbours relies on the list being prepared.
    if (labs[i - 1] == labs[i]) return "`laboratories` contains duplicate entries";
  }
  return std::nullopt;
}

}  // namespace laboratories
}  // namespace kestrune::agent::laboratory

#include "functions/check/check_vector_fields.h"

#include <algorithm>
#include <numeric>

#include "random/uniform.h"

namespace kestrune::functions::check {

using expression::ArrayInputSchema;
using expression::InputArray;
using expression::InputObject;
using expression::ObjectInputSchema;

bool inputs_equal(const InputValue& a, const InputValue& b) {
  if (a.value.index() != b.value.index()) return false;
  if (const auto* x = a.get_if<InputObject>()) {
    const auto& y = *b.get_if<InputObject>();
    if (x->entries.size() != y.entries.size()) return false;
    return std::all_of(x->entries.begin(), x->entries.end(), [&](const auto& entry) {
      const InputValue* other = y.find(entry.first);
      return other && inputs_equal(entry.second, *other);
    });
  }
  if (const auto* x = a.get_if<InputArray>()) {
    const auto& y = *b.get_if<InputArray>();
    return std::equal(x->begin(), x->end(), y.begin(), y.end(), inputs_equal);
  }
  // Numbers compare as floats (NaN equals nothing); parts field by field.
  return a.value == b.value;
}

std::optional<std::string> validate_input_against_schema(const InputValue& value,
                                                         const InputSchema& schema,
                                                         const std::string& path) {
  if (const auto* object = value.get_if<InputObject>()) {
    const auto* s = std::get_if<ObjectInputSchema>(&schema.value);
    if (!s) return std::nullopt;
    for (const auto& [key, property] : s->properties.entries) {
      const InputValue* member = object->find(key);
      if (!member) continue;
      if (auto error = validate_input_against_schema(*member, property, path + "." + key))
        return error;
    }
    return std::nullopt;
  }
  if (const auto* array = value.get_if<InputArray>()) {
    const auto* s = std::get_if<ArrayInputSchema>(&schema.value);
    if (!s) return std::nullopt;
    uint64_t n = array->size();
    if (s->min_items && n < *s->min_items) {
      return "VF23: " + path + ": array has " + std::to_string(n) + " items but min_items is " +
             std::to_string(*s->min_items);
    }
    if (s->max_items && n > *s->max_items) {
      return "VF24: " + path + ": array has " + std::to_string(n) + " items but max_items is " +
             std::to_string(*s->max_items);
    }
    for (size_t i = 0; i < array->size(); ++i) {
      auto error = validate_input_against_schema((*array)[i], *s->items,
                                                 path + "[" + std::to_string(i) + "]");
      if (error) return error;
    }
  }
  return std::nullopt;
}

std::vector<std::vector<uint64_t>> random_subsets(uint64_t n, uint64_t count,
                                                  krandom::ChaCha12& rng) {
  std::vector<std::vector<uint64_t>> subsets;
  if (n < 2) return subsets;
  std::vector<uint64_t> indices(n);
  for (uint64_t c = 0; c < count; ++c) {
    uint64_t k = krandom::uniform_u64(rng, 2, n);
    std::iota(indices.begin(), indices.end(), uint64_t{0});
    krandom::shuffle(rng, indices.begin(), indices.end());
    std::vector<uint64_t> subset(indices.begin(), indices.begin() + k);
    std::sort(subset.begin(), subset.end());
    subset.erase(std::unique(subset.begin(), subset.end()), subset.end());
    if (subset.size() >= 2) subsets.push_back(std::move(subset));
  }
  return subsets;
}

std::string subset_text(const std::vector<uint64_t>& subset) {
  std::string out = "[";
  for (size_t i = 0; i < subset.size(); ++i) {
    if (i) out += ", ";
    out += std::to_string(subset[i]);
  }
  return out + "]";
}

}  // namespace kestrune::functions::check

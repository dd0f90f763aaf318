/*
 * Validates a vector field set, whose output length, input split and input merge expressions must
 * agree with each other on inputs drawn from its input schema. check_vector_fields counts
 * permutations, then streams example inputs and runs check_vector_fields_for_input on each,
 * returning the first message. That check compiles the length, splits the input into one item per
 * element, requires each item to have length 1, requires merging all items to give back the input,
 * and then merges subsets of items and checks their lengths and their schema. inputs_equal
 * compares values structurally; random_subsets and subset_text build and print the subsets.
 */
#include "functions/check/check_vector_fields.h"

#include <algorithm>
#include <numeric>

#include "functions/check/check_scalar_fields.h"
#include "functions/check/example_inputs.h"
#include "functions/check/messages.h"
#include "functions/expression/compile.h"
#include "functions/expression/scope.h"
#include "random/uniform.h"
#include "serde/codec.h"

namespace kestrune::functions::check {

using expression::ArrayInputSchema;
using expression::InputArray;
using expression::InputObject;
using expression::ObjectInputSchema;

// Objects match by key whatever their entry order, arrays element by element in order, and every
// other kind by variant equality.
bool inputs_equal(const InputValue& a, const InputValue& b) {
  if (a.value.index() != b.value.index()) return false;
  if (const auto* x = a.get_if<InputObject>()) {
    // The variant indices matched above, so b holds an object too and this pointer is not null.
    const auto& y = *b.get_if<InputObject>();
    // With equal sizes, every key of a found in b with an equal value makes the objects equal.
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

// Reports only array length bounds, as VF23 and VF24, recursing through listed object properties
// and array items with paths like root.a[2]; a value whose kind differs from its schema's, and any
// property the schema does not list, passes.
std::optional<std::string> validate_input_against_schema(const InputValue& value,
                                                         const InputSchema& schema,
                                                         const std::string& path) {
  if (const auto* object = value.get_if<InputObject>()) {
    const auto* s = std::get_if<ObjectInputSchema>(&schema.value);
    if (!s) return std::nullopt;
    for (const auto& [key, property] : s->properties.entries) {
      const InputValue* member = object->find(key);
      // Absent members are skipped; nothing here requires a property to be present.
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
      return message(Code::kVF23, {path, num(n), num(*s->min_items)});
    }
    if (s->max_items && n > *s->max_items) {
      return message(Code::kVF24, {path, num(n), num(*s->max_items)});
    }
    // Every item is checked against the one items schema, in order, and the first error found is
    // returned.
    for (size_t i = 0; i < array->size(); ++i) {
      auto error = validate_input_against_schema((*array)[i], *s->items, path + "[" + num(i) + "]");
      if (error) return error;
    }
  }
  return std::nullopt;
}

// Draws count subsets of the indices 0 to n - 1: each takes a size k from uniform_u64 between 2
// and n, shuffles a fresh identity order and keeps its first k, sorted. With n under 2 no subset
// is drawn.
std::vector<std::vector<uint64_t>> random_subsets(uint64_t n, uint64_t count,
                                                  krandom::ChaCha12& rng) {
  std::vector<std::vector<uint64_t>> subsets;
  if (n < 2) return subsets;
  std::vector<uint64_t> indices(n);
  for (uint64_t c = 0; c < count; ++c) {
    uint64_t k = krandom::uniform_u64(rng, 2, n);
    // Refilled before every shuffle so each draw starts from the identity order and depends only
    // on the generator's state.
    std::iota(indices.begin(), indices.end(), uint64_t{0});
    krandom::shuffle(rng, indices.begin(), indices.end());
    std::vector<uint64_t> subset(indices.begin(), indices.begin() + k);
    std::sort(subset.begin(), subset.end());
    subset.erase(std::unique(subset.begin(), subset.end()), subset.end());
    if (subset.size() >= 2) subsets.push_back(std::move(subset));
  }
  return subsets;
}

// Prints indices as a bracketed list, e.g. {0, 2, 5} becomes "[0, 2, 5]".
std::string subset_text(const std::vector<uint64_t>& subset) {
  std::string out = "[";
  for (size_t i = 0; i < subset.size(); ++i) {
    if (i) out += ", ";
    out += num(subset[i]);
  }
  return out + "]";
}

}  // namespace kestrune::functions::check

namespace kestrune::functions::check {
namespace {

using expression::CompileScope;
using expression::Params;
using expression::Result;

// The field set stands for a remote vector function, so its output length,
// split and merge are always present: only their evaluation can fail.
template <class T>
Result<T> compile_field(const Expression& e, const InputValue& input) {
  // A fresh scope per compilation, so no state carries from one field's evaluation to the next.
  CompileScope scope;
  Params params{&input, std::nullopt, std::nullopt, &scope};
  return expression::compile_one<T>(e, params);
}

// A null subset copies every item in order; otherwise items are picked by index, e.g. subset {0,
// 2} of [a, b, c] gives [a, c].
InputValue merged_array(const std::vector<InputValue>& items, const std::vector<uint64_t>* subset) {
  InputArray array;
  if (!subset) {
    array = items;
  } else {
    array.reserve(subset->size());
    for (uint64_t j : *subset) array.push_back(items[j]);
  }
  return InputValue{std::move(array)};
}

// Merging a subset must give an input whose output length equals the subset's size, e.g. subset
// [0, 1] must merge to length 2, and that merged input must keep the schema's array bounds.
std::optional<std::string> check_subset(const VectorFieldsValidation& f, const std::string& text,
                                        const std::vector<InputValue>& items,
                                        const std::vector<uint64_t>& subset) {
  const std::string p = subset_text(subset);
  auto merged = compile_field<InputValue>(f.input_merge, merged_array(items, &subset));
  if (!merged) return message(Code::kVF16, {text, p, merged.error().display()});
  auto length = compile_field<uint64_t>(f.output_length, *merged);
  if (!length) return message(Code::kVF18, {text, p, length.error().display()});
  if (*length != subset.size()) {
    return message(Code::kVF20, {text, p, num(*length), num(subset.size())});
  }
  // Paths in the schema error start at "root".
  if (auto error = validate_input_against_schema(*merged, f.input_schema, "root")) {
    return message(Code::kVF21, {text, p, *error});
  }
  return std::nullopt;
}

}  // namespace

// Each message names the input by its JSON text, and the checks run in order, each relying on the
// last: the length, the split's size, each item's length, the full merge and its length, then the
// subsets.
std::optional<std::string> check_vector_fields_for_input(const VectorFieldsValidation& f,
                                                         const std::string& text,
                                                         const InputValue& input,
                                                         krandom::ChaCha12& rng) {
  auto length = compile_field<uint64_t>(f.output_length, input);
  if (!length) return message(Code::kVF01, {text, length.error().display()});
  const uint64_t n = *length;
  // A vector of zero or one element is refused, so every later step has at least two items.
  if (n <= 1) return message(Code::kVF03, {text, num(n)});
  auto split = compile_field<std::vector<InputValue>>(f.input_split, input);
  if (!split) return message(Code::kVF04, {text, split.error().display()});
  const std::vector<InputValue>& items = *split;
  if (items.size() != n) return message(Code::kVF06, {text, num(items.size()), num(n)});
  for (size_t i = 0; i < items.size(); ++i) {
    auto one = compile_field<uint64_t>(f.output_length, items[i]);
    if (!one) return message(Code::kVF07, {text, num(i), one.error().display()});
    // Each split item must stand for exactly one element; the message includes the item as JSON.
    if (*one != 1) {
      return message(Code::kVF09, {text, num(i), num(*one), serde::to_json(items[i])});
    }
  }
  auto merged = compile_field<InputValue>(f.input_merge, merged_array(items, nullptr));
  if (!merged) return message(Code::kVF10, {text, merged.error().display()});
  // Merging the untouched split must round-trip to the original input, compared structurally.
  if (!inputs_equal(input, *merged)) {
    return message(Code::kVF12, {text, text, serde::to_json(*merged)});
  }
  auto merged_length = compile_field<uint64_t>(f.output_length, *merged);
  if (!merged_length) return message(Code::kVF13, {text, merged_length.error().display()});
  // The merged input must also report the same length, not just compare equal.
  if (*merged_length != n) return message(Code::kVF15, {text, num(*merged_length), num(n)});
  // Five random subsets are drawn from the shared generator, which advances it for the next input.
  std::vector<std::vector<uint64_t>> subsets = random_subsets(n, 5, rng);
  // For n > 2 the first two items are always tried first as a proper subset; for n = 2 that pair
  // would be the whole input, already checked above.
  if (n > 2) subsets.insert(subsets.begin(), std::vector<uint64_t>{0, 1});
  for (const auto& subset : subsets) {
    if (auto error = check_subset(f, text, items, subset)) return error;
  }
  return std::nullopt;
}

std::optional<std::string> check_vector_fields(VectorFieldsValidation fields,
                                               std::optional<uint64_t> seed) {
  uint64_t n = example_inputs::inner_permutations(fields.input_schema);
  if (n < 2) return too_few_inputs(n);
  // The stream gets its own generator seeded from the main one's first draw; the main one then
  // feeds every input's subsets, so one seed reproduces both the inputs and the subsets.
  krandom::ChaCha12 rng = check_rng(seed);
  example_inputs::Stream stream(fields.input_schema, krandom::ChaCha12::from_seed(rng.next_u64()));
  bool any = false;
  // Stops at the first input that fails; later inputs are never drawn.
  while (auto input = stream.next()) {
    any = true;
    if (auto error = check_vector_fields_for_input(fields, serde::to_json(*input), *input, rng))
      return error;
  }
  // VF22 only when the stream yielded no input at all, even though the count reached two.
  if (!any) return message(Code::kVF22);
  return std::nullopt;
}

}  // namespace kestrune::functions::check

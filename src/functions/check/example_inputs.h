// Example inputs drawn from an input schema, for the quality checks. Every kind
// has a short fixed list of variants (the two booleans, the `enum` values, the
// boundary and sign classes of a number, ...); a generator walks its list in a
// shuffled order and reshuffles once every variant has been used, so each pass
// of n draws of an n-variant generator yields every variant once. Composite
// kinds hold one child generator per part, each with its own ChaCha12 generator
// seeded from one 64-bit draw of its parent.
//
// Counts (`inner_permutations`) saturate at 2^64 - 1. Generators hold state
// proportional to the schema's lengths and counts, and a check's time to its
// count, so a schema whose count or generator tree would exceed
// kMaxGeneratorNodes is refused: its stream yields nothing, and the checks
// report that no example input could be generated. Counting and building take
// time linear in the schema and the generator tree, and poll the host's
// interrupt check, as every draw of a stream does; an interrupted stream ends.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "functions/expression/input_schema.h"
#include "functions/expression/input_value.h"
#include "random/chacha.h"

namespace kestrune::functions::check::example_inputs {

using expression::InputSchema;
using expression::InputValue;
using Rng = krandom::ChaCha12;

// Generator nodes, presence entries, order entries and array positions that one
// schema may ask for, and the most inputs it may count; a larger schema yields
// no example input.
inline constexpr uint64_t kMaxGeneratorNodes = uint64_t{1} << 16;

// The number of variants `schema` yields; what a check draws at most.
uint64_t inner_permutations(const InputSchema& schema);

// The array lengths drawn from, in creation order: one to three of them.
std::vector<uint64_t> distinct_lengths(const expression::ArrayInputSchema& schema);

// The saturating size of the generator tree `generate` would build.
uint64_t generator_nodes(const InputSchema& schema);

// An index list walked in a shuffled order, reshuffled at the start of every
// pass after the first.
class ShuffledCycle {
 public:
  ShuffledCycle() = default;
  ShuffledCycle(std::vector<uint64_t> entries, Rng& rng);
  // Entries 0 .. n-1.
  static ShuffledCycle indices(uint64_t n, Rng& rng);
  // Nothing when the list is empty.
  std::optional<uint64_t> draw(Rng& rng);
  size_t size() const { return order_.size(); }

 private:
  std::vector<uint64_t> order_;
  size_t position_ = 0;
};

// One schema's generator; none means the schema yields no value.
class Generator {
 public:
  virtual ~Generator() = default;
  virtual std::optional<InputValue> next() = 0;
};

// Dispatches on the schema's kind; takes the random generator over.
std::unique_ptr<Generator> generate(const InputSchema& schema, Rng rng);

// The values of the integer and number kinds, in their fixed order.
enum class Variant : uint8_t {
  kZero,              // 0
  kMinimum,           // the schema's minimum
  kMaximum,           // the schema's maximum
  kNegative,          // uniform in [-100, min(maximum, -1)]
  kPositive,          // uniform in [max(minimum, 1), 100]
  kNegativeFraction,  // uniform in [-1, 0) (numbers only)
  kPositiveFraction,  // uniform in [0, 1) (numbers only)
};
std::vector<Variant> integer_variants(const expression::IntegerInputSchema& schema);
std::vector<Variant> number_variants(const expression::NumberInputSchema& schema);

// 1 to 32 lowercase ASCII letters.
std::string random_string(Rng& rng);

// The bounded stream a check iterates: at most `inner_permutations` values,
// ending early at the first none.
class Stream {
 public:
  Stream(const InputSchema& schema, Rng rng);
  std::optional<InputValue> next();

 private:
  std::unique_ptr<Generator> generator_;
  uint64_t remaining_ = 0;
};

}  // namespace kestrune::functions::check::example_inputs

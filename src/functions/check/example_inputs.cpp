/*
 * Turns an input schema into generators of example values, and counts how many draws a check
 * should make. Builder walks the schema in three ways: count, memoized per schema node; nodes, the
 * size of the tree that generate would build; and generate itself. All three share one interrupt
 * poll. Each generator owns its Rng, and composites seed each child from one draw of their own, so
 * a seed repeats the whole tree's output. Stream counts, checks both sizes against
 * kMaxGeneratorNodes, builds, and then hands out at most count values.
 */
#include "functions/check/example_inputs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "functions/expression/scope.h"
#include "random/uniform.h"

namespace kestrune::functions::check::example_inputs {
namespace {

namespace message = agent::completions::message;
using namespace expression;

// Ceiling for saturating arithmetic. A count that reaches it stays there, so an oversized schema
// compares above kMaxGeneratorNodes instead of wrapping to a small number.
constexpr uint64_t kSaturated = std::numeric_limits<uint64_t>::max();

// The test a > kSaturated - b detects overflow without overflowing itself. For example,
// add(kSaturated - 3, 5) gives kSaturated.
uint64_t add(uint64_t a, uint64_t b) {
  return a > kSaturated - b ? kSaturated : a + b;
}
uint64_t mul(uint64_t a, uint64_t b) {
  // A 128-bit product of two 64-bit values cannot overflow, so clamping it is exact. For example,
  // mul(2^40, 2^30) = 2^70 gives kSaturated.
  unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
  return p > kSaturated ? kSaturated : static_cast<uint64_t>(p);
}

Rng child_of(Rng& parent) {
  // Advances the parent by exactly one draw. The order of child_of calls therefore fixes each
  // child's seed, and reordering them changes every stream for a given seed.
  return Rng::from_seed(parent.next_u64());
}

// Per property in order, whether `required` names it; one pass over each list,
// since an object may have tens of thousands of properties.
std::vector<bool> required_flags(const ObjectInputSchema& s) {
  std::vector<bool> flags(s.properties.entries.size(), false);
  // With no required list, every flag stays false and every property is optional.
  if (!s.required || s.required->empty()) return flags;
  const std::unordered_set<std::string_view> names(s.required->begin(), s.required->end());
  for (size_t i = 0; i < flags.size(); ++i) {
    flags[i] = names.count(s.properties.entries[i].first) > 0;
  }
  return flags;
}

// Builds a schema's generators in time linear in the schema's and the
// generator tree's sizes: each node's count is computed once (a composite
// needs its children's counts, which a recursive count would walk again at
// every level), and the host's interrupt check is polled as nodes are visited.
// Once interrupted, it builds nothing more and the stream it serves is empty.
class Builder {
 public:
  // Memoized by schema address, so a result is only valid while that schema outlives this Builder.
  uint64_t count(const InputSchema& schema);
  // Not memoized, since each node is reached once per call. It calls count for anyOf order entries
  // and optional-property presence entries, and the memo keeps those calls from rewalking
  // subtrees.
  uint64_t nodes(const InputSchema& schema);
  // Returns a generator that yields nothing once interrupted_ is set.
  std::unique_ptr<Generator> generate(const InputSchema& schema, Rng rng);
  bool interrupted() const { return interrupted_; }

 private:
  // The host's interrupt check is called only on every 1024th visit.
  static constexpr uint32_t kPollEvery = 1024;
  // Counts one node visited; false once the host asked to stop.
  bool visit() {
    // Once interrupted_ is set it stays set, and polling stops.
    if (!interrupted_ && ++work_ % kPollEvery == 0) interrupted_ = expression::interrupt_requested();
    return !interrupted_;
  }
  uint64_t any_of_width(const AnyOfInputSchema& s);

  std::unordered_map<const InputSchema*, uint64_t> counts_;
  uint64_t work_ = 0;
  bool interrupted_ = false;
};

InputValue part(message::RichContentPart p) {
  return InputValue{std::move(p)};
}

// A generator over a fixed list of k variants, each made by `make(i, rng)`.
template <class Make>
class CycleGenerator final : public Generator {
 public:
  CycleGenerator(uint64_t k, Rng rng, Make make)
      : rng_(std::move(rng)), cycle_(ShuffledCycle::indices(k, rng_)), make_(std::move(make)) {}
  std::optional<InputValue> next() override {
    // i lies in [0, k). With k = 0 every call yields none, which is how an empty enum or an
    // interrupted build yields nothing.
    auto i = cycle_.draw(rng_);
    if (!i) return std::nullopt;
    return make_(*i, rng_);
  }

 private:
  Rng rng_;
  ShuffledCycle cycle_;
  Make make_;
};

template <class Make>
std::unique_ptr<Generator> cycle(uint64_t k, Rng rng, Make make) {
  return std::make_unique<CycleGenerator<Make>>(k, std::move(rng), std::move(make));
}

// A uniform draw over [lo, hi]; an empty range (a bound beyond ±100) draws its
// inner end, the schema's own bound, so the value still fits the schema.
int64_t closed_range(Rng& rng, int64_t lo, int64_t hi, int64_t empty) {
  // For example, a maximum of -500 gives the range [-100, -500], which is empty, so -500 itself is
  // returned.
  return lo <= hi ? krandom::uniform_i64(rng, lo, hi) : empty;
}
double closed_range(Rng& rng, double lo, double hi, double empty) {
  return lo <= hi ? krandom::uniform_f64_closed(rng, lo, hi) : empty;
}

// fmin/fmax for numbers, so that a NaN bound gives way to the fixed end.
int64_t at_most(int64_t a, int64_t b) {
  return std::min(a, b);
}
double at_most(double a, double b) {
  // For example, fmin(NaN, -1.0) is -1.0, so a NaN maximum leaves the negative range as [-100,
  // -1].
  return std::fmin(a, b);
}
int64_t at_least(int64_t a, int64_t b) {
  return std::max(a, b);
}
double at_least(double a, double b) {
  return std::fmax(a, b);
}

// Integers and numbers draw alike; only numbers have the fraction variants.
template <class T, class Schema>
std::unique_ptr<Generator> bounded_generator(const Schema& s, std::vector<Variant> variants,
                                             Rng rng) {
  // kMinimum and kMaximum are only listed when the matching bound is set, so dereferencing these
  // copies below always finds a value.
  std::optional<T> lo = s.minimum, hi = s.maximum;
  const size_t k = variants.size();
  return cycle(k, std::move(rng), [=, variants = std::move(variants)](uint64_t i, Rng& r) {
    switch (variants[i]) {
      case Variant::kMinimum:
        return InputValue{*lo};
      case Variant::kMaximum:
        return InputValue{*hi};
      case Variant::kNegative: {
        // For example, hi = 50 gives u = -1 and a draw from [-100, -1], while hi = -500 gives u =
        // -500, which is returned as is.
        T u = hi ? at_most(*hi, T(-1)) : T(-1);
        return InputValue{closed_range(r, T(-100), u, u)};
      }
      case Variant::kPositive: {
        // For example, lo = 250.5 makes the range [250.5, 100], which is empty, so 250.5 is
        // returned.
        T l = lo ? at_least(*lo, T(1)) : T(1);
        return InputValue{closed_range(r, l, T(100), l)};
      }
      case Variant::kNegativeFraction:
        return InputValue{krandom::uniform_f64(r, -1.0, 0.0)};
      case Variant::kPositiveFraction:
        return InputValue{krandom::uniform_f64(r, 0.0, 1.0)};
      default:
        // Only kZero reaches this branch; integers never get the fraction variants.
        return InputValue{T(0)};
    }
  });
}

std::unique_ptr<Generator> string_generator(const StringInputSchema& s, Rng rng) {
  if (s.enum_) {
    // The enum is copied into the lambda, so the generator keeps no reference to the schema.
    auto values = *s.enum_;
    return cycle(values.size(), std::move(rng),
                 [values](uint64_t i, Rng&) { return InputValue{InputText(values[i])}; });
  }
  return cycle(2, std::move(rng), [](uint64_t i, Rng& r) {
    // Variant 0 is the empty string; variant 1 is a fresh random string on every draw.
    return InputValue{InputText(i == 0 ? std::string() : random_string(r))};
  });
}

std::unique_ptr<Generator> image_generator(Rng rng) {
  return cycle(4, std::move(rng), [](uint64_t i, Rng& r) {
    message::ImageUrl image{random_string(r), std::nullopt};
    // Variant 0 leaves detail unset, which gives four shapes in all.
    if (i > 0) image.detail = message::ImageUrlDetail::at(i - 1);  // auto, low, high
    return part({message::ImageUrlPart{std::move(image)}});
  });
}

std::unique_ptr<Generator> audio_generator(Rng rng) {
  return cycle(2, std::move(rng), [](uint64_t i, Rng& r) {
    std::string data = random_string(r);
    return part(
        {message::InputAudioPart{message::InputAudio{std::move(data), i == 0 ? "wav" : "mp3"}}});
  });
}

std::unique_ptr<Generator> video_generator(Rng rng) {
  return cycle(2, std::move(rng), [](uint64_t i, Rng& r) {
    message::VideoUrl url{random_string(r)};
    // The same URL is wrapped as two part kinds: variant 0 as a VideoUrlPart, variant 1 as an
    // InputVideoPart.
    if (i == 0) return part({message::VideoUrlPart{std::move(url)}});
    return part({message::InputVideoPart{std::move(url)}});
  });
}

// Bit 1 gives file_data, 2 file_id, 4 filename, 8 file_url; set fields are
// random strings drawn in that order.
std::unique_ptr<Generator> file_generator(Rng rng) {
  // For example, i = 5 sets file_data and filename, and i = 0 yields a file part with no fields
  // set.
  return cycle(16, std::move(rng), [](uint64_t i, Rng& r) {
    message::File file;
    if (i & 1) file.file_data = random_string(r);
    if (i & 2) file.file_id = random_string(r);
    if (i & 4) file.filename = random_string(r);
    if (i & 8) file.file_url = random_string(r);
    return part({message::FilePart{std::move(file)}});
  });
}

class ObjectGenerator final : public Generator {
 public:
  // Each property takes one child_of from rng, in property order. For an optional property, the
  // child first shuffles the presence cycle, then seeds the value generator, then continues as the
  // presence Rng; this fixed order is what makes a seed reproduce.
  ObjectGenerator(const ObjectInputSchema& s, Rng rng, Builder& builder) {
    const std::vector<bool> required = required_flags(s);
    slots_.reserve(s.properties.entries.size());
    for (size_t i = 0; i < required.size(); ++i) {
      const auto& [name, property] = s.properties.entries[i];
      Rng child = child_of(rng);
      Slot& slot = slots_.emplace_back();
      slot.name = name;
      if (required[i]) {
        slot.values = builder.generate(property, std::move(child));
        continue;
      }
      slot.optional = true;
      // Presence entries 0..p-1 mean present and p..2p-1 mean absent. Each pass of 2p draws
      // therefore includes the property p times, which matches count's 2p for an optional
      // property.
      slot.p = builder.count(property);
      slot.presence = ShuffledCycle::indices(mul(2, slot.p), child);
      Rng values = child_of(child);
      slot.values = builder.generate(property, std::move(values));
      slot.presence_rng.emplace(std::move(child));
    }
  }

  std::optional<InputValue> next() override {
    InputObject object;
    for (Slot& slot : slots_) {
      if (slot.optional) {
        // A property whose count is 0 is always left out.
        if (slot.p == 0) continue;
        auto entry = slot.presence.draw(*slot.presence_rng);
        if (!entry || *entry >= slot.p) continue;
        // A present optional property whose generator yields nothing is simply omitted.
        if (auto value = slot.values->next()) object.insert(slot.name, std::move(*value));
        continue;
      }
      // A required property without a value leaves no complete object to yield.
      auto value = slot.values->next();
      if (!value) return std::nullopt;
      object.insert(slot.name, std::move(*value));
    }
    return InputValue{std::move(object)};
  }

 private:
  // There is one slot per property, in schema order, so objects insert keys in that order.
  // presence and presence_rng are only set for optional slots.
  struct Slot {
    std::string name;
    std::unique_ptr<Generator> values;
    bool optional = false;
    uint64_t p = 0;
    ShuffledCycle presence;
    std::optional<Rng> presence_rng;
  };
  std::vector<Slot> slots_;
};

class ArrayGenerator final : public Generator {
 public:
  // Element generators keep nothing of the schema, so `items` is not copied.
  ArrayGenerator(const ArrayInputSchema& s, Rng rng, Builder& builder) : rng_(std::move(rng)) {
    // Each length gets its own `length` independent element generators, so positions draw
    // separately. A length of 0 builds none and yields [].
    auto lengths = distinct_lengths(s);
    for (uint64_t length : lengths) {
      auto& elements = by_length_.emplace_back();
      elements.reserve(length);
      for (uint64_t k = 0; k < length; ++k) {
        elements.push_back(builder.generate(*s.items, child_of(rng_)));
      }
    }
    // The cycle is shuffled only after every element generator has been seeded from rng_.
    cycle_ = ShuffledCycle::indices(lengths.size(), rng_);
  }

  std::optional<InputValue> next() override {
    auto which = cycle_.draw(rng_);
    if (!which) return std::nullopt;
    InputArray array;
    // *which indexes by_length_ in distinct_lengths order.
    array.reserve(by_length_[*which].size());
    for (auto& element : by_length_[*which]) {
      // An element without a value leaves no complete array to yield.
      auto value = element->next();
      if (!value) return std::nullopt;
      array.push_back(std::move(*value));
    }
    return InputValue{std::move(array)};
  }

 private:
  Rng rng_;
  std::vector<std::vector<std::unique_ptr<Generator>>> by_length_;
  ShuffledCycle cycle_;
};

class AnyOfGenerator final : public Generator {
 public:
  AnyOfGenerator(const AnyOfInputSchema& s, uint64_t m, Rng rng, Builder& builder)
      : rng_(std::move(rng)) {
    std::vector<uint64_t> order;
    for (size_t a = 0; a < s.any_of.size(); ++a) {
      alternatives_.push_back(builder.generate(s.any_of[a], child_of(rng_)));
      // Each alternative index goes into the order m times. A pass of size·m draws then gives
      // every alternative m draws: the widest yields its whole pass, and narrower ones repeat. For
      // example, boolean and enum ["x"] yield true, false, "x", "x".
      order.insert(order.end(), m, a);
    }
    cycle_ = ShuffledCycle(std::move(order), rng_);
  }

  std::optional<InputValue> next() override {
    auto a = cycle_.draw(rng_);
    if (!a) return std::nullopt;
    // If the chosen alternative yields nothing, so does this draw. An empty anyOf has an empty
    // order and always yields none.
    return alternatives_[*a]->next();
  }

 private:
  Rng rng_;
  std::vector<std::unique_ptr<Generator>> alternatives_;
  ShuffledCycle cycle_;
};

// The number, integer and fraction variants share their inclusion rules.
template <class Schema, class Zero>
std::vector<Variant> bound_variants(const Schema& s, Zero zero, bool fractions) {
  const auto& lo = s.minimum;
  const auto& hi = s.maximum;
  std::vector<Variant> v;
  // kZero is included when 0 lies within whichever bounds are set.
  if ((!lo || *lo <= zero) && (!hi || *hi >= zero)) v.push_back(Variant::kZero);
  // A bound equal to zero is already covered by kZero, so it is not repeated. For example, minimum
  // 0 and maximum 10 give kZero and kMaximum.
  if (lo && *lo != zero) v.push_back(Variant::kMinimum);
  if (hi && *hi != zero) v.push_back(Variant::kMaximum);
  // The random ranges are only used on an unbounded side.
  if (!lo) v.push_back(Variant::kNegative);
  if (!hi) v.push_back(Variant::kPositive);
  if (fractions) {
    // Each fraction needs room on its side of zero. For example, minimum 0 and maximum 1 give only
    // the positive fraction.
    if ((!lo || *lo < zero) && (!hi || *hi >= zero)) v.push_back(Variant::kNegativeFraction);
    if ((!lo || *lo <= zero) && (!hi || *hi > zero)) v.push_back(Variant::kPositiveFraction);
  }
  return v;
}

}  // namespace

ShuffledCycle::ShuffledCycle(std::vector<uint64_t> entries, Rng& rng) : order_(std::move(entries)) {
  // A list of zero or one entries is not shuffled and takes no randomness.
  if (order_.size() > 1) krandom::shuffle(rng, order_.begin(), order_.end());
}

ShuffledCycle ShuffledCycle::indices(uint64_t n, Rng& rng) {
  std::vector<uint64_t> entries(n);
  std::iota(entries.begin(), entries.end(), uint64_t{0});
  return ShuffledCycle(std::move(entries), rng);
}

std::optional<uint64_t> ShuffledCycle::draw(Rng& rng) {
  if (order_.empty()) return std::nullopt;
  // The first pass uses the constructor's shuffle, and each later pass reshuffles here. Each pass
  // of size() draws therefore yields every entry exactly once.
  if (position_ >= order_.size()) {
    if (order_.size() > 1) krandom::shuffle(rng, order_.begin(), order_.end());
    position_ = 0;
  }
  return order_[position_++];
}

std::vector<Variant> integer_variants(const IntegerInputSchema& s) {
  return bound_variants(s, int64_t{0}, false);
}
std::vector<Variant> number_variants(const NumberInputSchema& s) {
  return bound_variants(s, 0.0, true);
}

std::string random_string(Rng& rng) {
  // The length is drawn first, from [1, 32], then each character from a to z. The 'a' fill is
  // always overwritten.
  std::string s(krandom::uniform_u64(rng, 1, 32), 'a');
  for (char& c : s) c = static_cast<char>('a' + krandom::uniform_u64(rng, 0, 25));
  return s;
}

std::vector<uint64_t> distinct_lengths(const ArrayInputSchema& s) {
  uint64_t lo, hi;
  if (s.min_items) {
    lo = *s.min_items;
    // For example, minimum 2 alone gives lo 2 and hi 12. A minimum near 2^64 saturates hi to the
    // maximum value.
    hi = s.max_items ? *s.max_items : add(lo, 10);
  } else {
    hi = s.max_items ? *s.max_items : 10;
    // With no minimum, a maximum of at least 10 puts lo ten below it (maximum 15 gives 5, 10, 15);
    // a smaller maximum starts lo at 0. The minimum may exceed the maximum: lo 3 and hi 1 give 3,
    // 2, 1.
    lo = s.max_items && hi >= 10 ? hi - 10 : 0;
  }
  // The 128-bit sum keeps lo + hi from wrapping. For example, lo = max - 10 and hi = max give mid
  // = max - 5.
  auto mid = static_cast<uint64_t>((static_cast<unsigned __int128>(lo) + hi) / 2);
  std::vector<uint64_t> lengths{lo};
  // Since mid lies between lo and hi, hi == lo forces mid == lo, and these tests drop the
  // duplicates. For example, lo 0 and hi 1 give mid 0 and the lengths {0, 1}.
  if (mid != lo) lengths.push_back(mid);
  if (hi != lo && hi != mid) lengths.push_back(hi);
  return lengths;
}

namespace {

uint64_t Builder::any_of_width(const AnyOfInputSchema& s) {
  uint64_t m = 0;
  // The width is the largest count among the alternatives, and 0 for an empty anyOf.
  for (const auto& alternative : s.any_of) m = std::max(m, count(alternative));
  return m;
}

uint64_t Builder::count(const InputSchema& schema) {
  if (auto found = counts_.find(&schema); found != counts_.end()) return found->second;
  visit();
  const uint64_t n = std::visit(
      [&](const auto& s) -> uint64_t {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, AnyOfInputSchema>) {
          // For example, anyOf [boolean, enum ["x"]] counts 2 · max(2, 1) = 4.
          return mul(s.any_of.size(), any_of_width(s));
        } else if constexpr (std::is_same_v<S, ObjectInputSchema>) {
          // An object with no properties yields {} as its single variant.
          if (s.properties.entries.empty()) return 1;
          const std::vector<bool> required = required_flags(s);
          uint64_t most = 0;
          for (size_t i = 0; i < required.size(); ++i) {
            uint64_t p = count(s.properties.entries[i].second);
            // Slots cycle independently, so the count is the longest pass any slot needs, not a
            // product of them. An optional slot doubles its count for presence.
            most = std::max(most, required[i] ? p : mul(p, 2));
          }
          return most;
        } else if constexpr (std::is_same_v<S, ArrayInputSchema>) {
          // For example, boolean items with the default lengths 0, 5 and 10 count 2 · 3 = 6.
          return mul(count(*s.items), distinct_lengths(s).size());
        } else if constexpr (std::is_same_v<S, StringInputSchema>) {
          return s.enum_ ? s.enum_->size() : 2;
        } else if constexpr (std::is_same_v<S, IntegerInputSchema>) {
          return integer_variants(s).size();
        } else if constexpr (std::is_same_v<S, NumberInputSchema>) {
          return number_variants(s).size();
        } else if constexpr (std::is_same_v<S, ImageInputSchema>) {
          return 4;
        } else if constexpr (std::is_same_v<S, FileInputSchema>) {
          return 16;
        } else {
          return 2;  // boolean, audio, video
        }
      },
      schema.value);
  counts_.emplace(&schema, n);
  return n;
}

uint64_t Builder::nodes(const InputSchema& schema) {
  visit();
  return std::visit(
      [&](const auto& s) -> uint64_t {
        using S = std::decay_t<decltype(s)>;
        // The count includes one per generator, plus the anyOf order entries, the optional
        // presence entries, every array position's element subtree and the copied enum values.
        uint64_t n = 1;
        if constexpr (std::is_same_v<S, AnyOfInputSchema>) {
          for (const auto& alternative : s.any_of) n = add(n, nodes(alternative));
          n = add(n, mul(s.any_of.size(), any_of_width(s)));
        } else if constexpr (std::is_same_v<S, ObjectInputSchema>) {
          const std::vector<bool> required = required_flags(s);
          for (size_t i = 0; i < required.size(); ++i) {
            const InputSchema& property = s.properties.entries[i].second;
            n = add(n, nodes(property));
            if (!required[i]) n = add(n, mul(2, count(property)));
          }
        } else if constexpr (std::is_same_v<S, ArrayInputSchema>) {
          uint64_t element = nodes(*s.items);
          // For example, boolean items with lengths 0, 5 and 10 give 1 + 0 + 5 + 10 = 16.
          for (uint64_t length : distinct_lengths(s)) n = add(n, mul(length, element));
        } else if constexpr (std::is_same_v<S, StringInputSchema>) {
          if (s.enum_) n = add(n, s.enum_->size());
        }
        return n;
      },
      schema.value);
}

std::unique_ptr<Generator> Builder::generate(const InputSchema& schema, Rng rng) {
  // An interrupted build is thrown away: any generator stands in for the rest.
  if (!visit()) return cycle(0, std::move(rng), [](uint64_t, Rng&) { return InputValue{false}; });
  return std::visit(
      [&](const auto& s) -> std::unique_ptr<Generator> {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, AnyOfInputSchema>) {
          // The width is computed again here and served from the memo.
          return std::make_unique<AnyOfGenerator>(s, any_of_width(s), std::move(rng), *this);
        } else if constexpr (std::is_same_v<S, ObjectInputSchema>) {
          return std::make_unique<ObjectGenerator>(s, std::move(rng), *this);
        } else if constexpr (std::is_same_v<S, ArrayInputSchema>) {
          return std::make_unique<ArrayGenerator>(s, std::move(rng), *this);
        } else if constexpr (std::is_same_v<S, StringInputSchema>) {
          return string_generator(s, std::move(rng));
        } else if constexpr (std::is_same_v<S, IntegerInputSchema>) {
          return bounded_generator<int64_t>(s, integer_variants(s), std::move(rng));
        } else if constexpr (std::is_same_v<S, NumberInputSchema>) {
          return bounded_generator<double>(s, number_variants(s), std::move(rng));
        } else if constexpr (std::is_same_v<S, BooleanInputSchema>) {
          return cycle(2, std::move(rng), [](uint64_t i, Rng&) { return InputValue{i == 0}; });
        } else if constexpr (std::is_same_v<S, ImageInputSchema>) {
          return image_generator(std::move(rng));
        } else if constexpr (std::is_same_v<S, AudioInputSchema>) {
          return audio_generator(std::move(rng));
        } else if constexpr (std::is_same_v<S, VideoInputSchema>) {
          return video_generator(std::move(rng));
        } else {
          return file_generator(std::move(rng));
        }
      },
      schema.value);
}

}  // namespace

uint64_t inner_permutations(const InputSchema& schema) {
  return Builder().count(schema);
}

uint64_t generator_nodes(const InputSchema& schema) {
  return Builder().nodes(schema);
}

std::unique_ptr<Generator> generate(const InputSchema& schema, Rng rng) {
  // Each call uses a fresh Builder, so nothing is memoized across calls. An interrupt during this
  // call only leaves empty generators inside the returned tree.
  return Builder().generate(schema, std::move(rng));
}

Stream::Stream(const InputSchema& schema, Rng rng) {
  Builder builder;
  uint64_t count = builder.count(schema);
  // The count is checked first, so nodes is not walked once the count already exceeds the limit. A
  // refused stream keeps remaining_ at 0 and generator_ null.
  if (count > kMaxGeneratorNodes || builder.nodes(schema) > kMaxGeneratorNodes) return;
  auto generator = builder.generate(schema, std::move(rng));
  // An interrupted build may hold empty generators, so it is discarded whole.
  if (builder.interrupted()) return;
  // remaining_ is only nonzero once generator_ is set, so next never dereferences a null
  // generator.
  remaining_ = count;
  generator_ = std::move(generator);
}

std::optional<InputValue> Stream::next() {
  // A draw is bounded by the generator tree; an interrupt ends the stream.
  if (remaining_ == 0 || expression::interrupt_requested()) return std::nullopt;
  --remaining_;
  return generator_->next();
}

}  // namespace kestrune::functions::check::example_inputs

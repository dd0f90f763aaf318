#include "functions/check/example_inputs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "random/uniform.h"

namespace kestrune::functions::check::example_inputs {
namespace {

namespace message = agent::completions::message;
using namespace expression;

constexpr uint64_t kSaturated = std::numeric_limits<uint64_t>::max();

uint64_t add(uint64_t a, uint64_t b) {
  return a > kSaturated - b ? kSaturated : a + b;
}
uint64_t mul(uint64_t a, uint64_t b) {
  unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
  return p > kSaturated ? kSaturated : static_cast<uint64_t>(p);
}

Rng child_of(Rng& parent) {
  return Rng::from_seed(parent.next_u64());
}

bool is_required(const ObjectInputSchema& s, const std::string& name) {
  return s.required && std::find(s.required->begin(), s.required->end(), name) != s.required->end();
}

uint64_t any_of_width(const AnyOfInputSchema& s) {
  uint64_t m = 0;
  for (const auto& alternative : s.any_of) m = std::max(m, inner_permutations(alternative));
  return m;
}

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
  std::optional<T> lo = s.minimum, hi = s.maximum;
  const size_t k = variants.size();
  return cycle(k, std::move(rng), [=, variants = std::move(variants)](uint64_t i, Rng& r) {
    switch (variants[i]) {
      case Variant::kMinimum:
        return InputValue{*lo};
      case Variant::kMaximum:
        return InputValue{*hi};
      case Variant::kNegative: {
        T u = hi ? at_most(*hi, T(-1)) : T(-1);
        return InputValue{closed_range(r, T(-100), u, u)};
      }
      case Variant::kPositive: {
        T l = lo ? at_least(*lo, T(1)) : T(1);
        return InputValue{closed_range(r, l, T(100), l)};
      }
      case Variant::kNegativeFraction:
        return InputValue{krandom::uniform_f64(r, -1.0, 0.0)};
      case Variant::kPositiveFraction:
        return InputValue{krandom::uniform_f64(r, 0.0, 1.0)};
      default:
        return InputValue{T(0)};
    }
  });
}

std::unique_ptr<Generator> string_generator(const StringInputSchema& s, Rng rng) {
  if (s.enum_) {
    auto values = *s.enum_;
    return cycle(values.size(), std::move(rng),
                 [values](uint64_t i, Rng&) { return InputValue{values[i]}; });
  }
  return cycle(2, std::move(rng), [](uint64_t i, Rng& r) {
    return InputValue{i == 0 ? std::string() : random_string(r)};
  });
}

std::unique_ptr<Generator> image_generator(Rng rng) {
  return cycle(4, std::move(rng), [](uint64_t i, Rng& r) {
    message::ImageUrl image{random_string(r), std::nullopt};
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
    if (i == 0) return part({message::VideoUrlPart{std::move(url)}});
    return part({message::InputVideoPart{std::move(url)}});
  });
}

// Bit 1 gives file_data, 2 file_id, 4 filename, 8 file_url; set fields are
// random strings drawn in that order.
std::unique_ptr<Generator> file_generator(Rng rng) {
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
  ObjectGenerator(const ObjectInputSchema& s, Rng rng) {
    slots_.reserve(s.properties.entries.size());
    for (const auto& [name, property] : s.properties.entries) {
      Rng child = child_of(rng);
      Slot& slot = slots_.emplace_back();
      slot.name = name;
      if (is_required(s, name)) {
        slot.values = generate(property, std::move(child));
        continue;
      }
      slot.optional = true;
      slot.p = inner_permutations(property);
      slot.presence = ShuffledCycle::indices(mul(2, slot.p), child);
      Rng values = child_of(child);
      slot.values = generate(property, std::move(values));
      slot.presence_rng.emplace(std::move(child));
    }
  }

  std::optional<InputValue> next() override {
    InputObject object;
    for (Slot& slot : slots_) {
      if (slot.optional) {
        if (slot.p == 0) continue;
        auto entry = slot.presence.draw(*slot.presence_rng);
        if (!entry || *entry >= slot.p) continue;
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
  ArrayGenerator(const ArrayInputSchema& s, Rng rng) : rng_(std::move(rng)) {
    InputSchema items = *s.items;
    auto lengths = distinct_lengths(s);
    for (uint64_t length : lengths) {
      auto& elements = by_length_.emplace_back();
      elements.reserve(length);
      for (uint64_t k = 0; k < length; ++k) elements.push_back(generate(items, child_of(rng_)));
    }
    cycle_ = ShuffledCycle::indices(lengths.size(), rng_);
  }

  std::optional<InputValue> next() override {
    auto which = cycle_.draw(rng_);
    if (!which) return std::nullopt;
    InputArray array;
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
  AnyOfGenerator(const AnyOfInputSchema& s, Rng rng) : rng_(std::move(rng)) {
    uint64_t m = any_of_width(s);
    std::vector<uint64_t> order;
    for (size_t a = 0; a < s.any_of.size(); ++a) {
      alternatives_.push_back(generate(s.any_of[a], child_of(rng_)));
      order.insert(order.end(), m, a);
    }
    cycle_ = ShuffledCycle(std::move(order), rng_);
  }

  std::optional<InputValue> next() override {
    auto a = cycle_.draw(rng_);
    if (!a) return std::nullopt;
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
  if ((!lo || *lo <= zero) && (!hi || *hi >= zero)) v.push_back(Variant::kZero);
  if (lo && *lo != zero) v.push_back(Variant::kMinimum);
  if (hi && *hi != zero) v.push_back(Variant::kMaximum);
  if (!lo) v.push_back(Variant::kNegative);
  if (!hi) v.push_back(Variant::kPositive);
  if (fractions) {
    if ((!lo || *lo < zero) && (!hi || *hi >= zero)) v.push_back(Variant::kNegativeFraction);
    if ((!lo || *lo <= zero) && (!hi || *hi > zero)) v.push_back(Variant::kPositiveFraction);
  }
  return v;
}

}  // namespace

ShuffledCycle::ShuffledCycle(std::vector<uint64_t> entries, Rng& rng) : order_(std::move(entries)) {
  if (order_.size() > 1) krandom::shuffle(rng, order_.begin(), order_.end());
}

ShuffledCycle ShuffledCycle::indices(uint64_t n, Rng& rng) {
  std::vector<uint64_t> entries(n);
  std::iota(entries.begin(), entries.end(), uint64_t{0});
  return ShuffledCycle(std::move(entries), rng);
}

std::optional<uint64_t> ShuffledCycle::draw(Rng& rng) {
  if (order_.empty()) return std::nullopt;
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
  std::string s(krandom::uniform_u64(rng, 1, 32), 'a');
  for (char& c : s) c = static_cast<char>('a' + krandom::uniform_u64(rng, 0, 25));
  return s;
}

std::vector<uint64_t> distinct_lengths(const ArrayInputSchema& s) {
  uint64_t lo, hi;
  if (s.min_items) {
    lo = *s.min_items;
    hi = s.max_items ? *s.max_items : add(lo, 10);
  } else {
    hi = s.max_items ? *s.max_items : 10;
    lo = s.max_items && hi >= 10 ? hi - 10 : 0;
  }
  auto mid = static_cast<uint64_t>((static_cast<unsigned __int128>(lo) + hi) / 2);
  std::vector<uint64_t> lengths{lo};
  if (mid != lo) lengths.push_back(mid);
  if (hi != lo && hi != mid) lengths.push_back(hi);
  return lengths;
}

uint64_t inner_permutations(const InputSchema& schema) {
  return std::visit(
      [](const auto& s) -> uint64_t {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, AnyOfInputSchema>) {
          return mul(s.any_of.size(), any_of_width(s));
        } else if constexpr (std::is_same_v<S, ObjectInputSchema>) {
          if (s.properties.entries.empty()) return 1;
          uint64_t count = 0;
          for (const auto& [name, property] : s.properties.entries) {
            uint64_t p = inner_permutations(property);
            count = std::max(count, is_required(s, name) ? p : mul(p, 2));
          }
          return count;
        } else if constexpr (std::is_same_v<S, ArrayInputSchema>) {
          return mul(inner_permutations(*s.items), distinct_lengths(s).size());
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
}

uint64_t generator_nodes(const InputSchema& schema) {
  return std::visit(
      [](const auto& s) -> uint64_t {
        using S = std::decay_t<decltype(s)>;
        uint64_t nodes = 1;
        if constexpr (std::is_same_v<S, AnyOfInputSchema>) {
          for (const auto& alternative : s.any_of) nodes = add(nodes, generator_nodes(alternative));
          nodes = add(nodes, mul(s.any_of.size(), any_of_width(s)));
        } else if constexpr (std::is_same_v<S, ObjectInputSchema>) {
          for (const auto& [name, property] : s.properties.entries) {
            nodes = add(nodes, generator_nodes(property));
            if (!is_required(s, name)) nodes = add(nodes, mul(2, inner_permutations(property)));
          }
        } else if constexpr (std::is_same_v<S, ArrayInputSchema>) {
          uint64_t element = generator_nodes(*s.items);
          for (uint64_t length : distinct_lengths(s)) nodes = add(nodes, mul(length, element));
        } else if constexpr (std::is_same_v<S, StringInputSchema>) {
          if (s.enum_) nodes = add(nodes, s.enum_->size());
        }
        return nodes;
      },
      schema.value);
}

std::unique_ptr<Generator> generate(const InputSchema& schema, Rng rng) {
  return std::visit(
      [&](const auto& s) -> std::unique_ptr<Generator> {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, AnyOfInputSchema>) {
          return std::make_unique<AnyOfGenerator>(s, std::move(rng));
        } else if constexpr (std::is_same_v<S, ObjectInputSchema>) {
          return std::make_unique<ObjectGenerator>(s, std::move(rng));
        } else if constexpr (std::is_same_v<S, ArrayInputSchema>) {
          return std::make_unique<ArrayGenerator>(s, std::move(rng));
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

Stream::Stream(const InputSchema& schema, Rng rng) {
  uint64_t count = inner_permutations(schema);
  if (count > kMaxGeneratorNodes || generator_nodes(schema) > kMaxGeneratorNodes) return;
  remaining_ = count;
  generator_ = generate(schema, std::move(rng));
}

std::optional<InputValue> Stream::next() {
  if (remaining_ == 0) return std::nullopt;
  --remaining_;
  return generator_->next();
}

}  // namespace kestrune::functions::check::example_inputs

// Example inputs: the counts, lengths and variant lists exactly; the draws by
// invariants that hold for every seed (each pass yields each variant once, every
// value fits its schema, a seed repeats its stream), since no particular stream
// is fixed for a seed.
#include "functions/check/example_inputs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "serde/json_parse.h"

namespace kestrune::functions::check::example_inputs {
namespace {

using expression::ArrayInputSchema;
using expression::InputArray;
using expression::InputObject;

// The seeds span zero, small values and the 64-bit extreme, and every test checks its invariants
// for each of them.
constexpr uint64_t kSeeds[] = {0, 1, 7, 42, 0xdeadbeef, 0xffffffffffffffff};

// Parses the JSON text and reads it as a schema. A failure is reported with the reader's error,
// and the test then continues with the default schema.
InputSchema schema(std::string_view text) {
  InputSchema out;
  serde::ReadState st;
  auto tree = serde::parse_json(text);
  EXPECT_TRUE(tree && serde::read_value(*tree, out, st)) << text << ": " << st.error;
  return out;
}

// Values are rendered as JSON and none as "none", so passes can be compared as string multisets
// whatever their order.
std::vector<std::string> draw(const InputSchema& s, uint64_t seed, size_t count) {
  auto generator = generate(s, Rng::from_seed(seed));
  std::vector<std::string> out;
  for (size_t i = 0; i < count; ++i) {
    auto v = generator->next();
    out.push_back(v ? serde::to_json(*v) : "none");
  }
  return out;
}

// For example, nested("[", "x", "]", 2) gives "[[x]]".
std::string nested(std::string_view open, std::string_view leaf, std::string_view close,
                   int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += open;
  s += leaf;
  for (int i = 0; i < depth; ++i) s += close;
  return s;
}

TEST(InnerPermutations, CountsEveryKind) {
  // Each level is anyOf [boolean, inner] and counts 2 · max(2, inner): 4, 8, 16 and so on. Seventy
  // levels reach 2^71, which saturates.
  const std::string any_of_pairs =
      nested(R"({"anyOf":[{"type":"boolean"},)", R"({"type":"boolean"})", "]}", 70);
  // Traced cases: integer minimum 5 and maximum 5 give kMinimum and kMaximum without kZero, so 2.
  // An optional boolean beside a required one counts 2 · 2 = 4. An optional property counting 0
  // makes the object count 0. File arrays with minimum 3 and maximum 1 use the lengths 3, 2, 1,
  // giving 16 · 3 = 48. Forty-five levels of default-length arrays multiply 16 by 3^45, which
  // saturates.
  struct Case {
    std::string schema;
    uint64_t count;
  } cases[] = {
      {R"({"type":"boolean"})", 2},
      {R"({"type":"audio"})", 2},
      {R"({"type":"video"})", 2},
      {R"({"type":"image"})", 4},
      {R"({"type":"file"})", 16},
      {R"({"type":"string"})", 2},
      {R"({"type":"string","enum":["a","b","c"]})", 3},
      {R"({"type":"string","enum":["a"]})", 1},
      {R"({"type":"string","enum":[]})", 0},
      {R"({"type":"integer"})", 3},
      {R"({"type":"integer","minimum":0,"maximum":10})", 2},
      {R"({"type":"integer","minimum":5,"maximum":5})", 2},
      {R"({"type":"integer","maximum":-5})", 2},
      {R"({"type":"integer","minimum":0})", 2},
      {R"({"type":"integer","minimum":0,"maximum":0})", 1},
      {R"({"type":"number"})", 5},
      {R"({"type":"number","minimum":0.5})", 2},
      {R"({"type":"number","minimum":0,"maximum":1})", 3},
      {R"({"type":"number","minimum":-1,"maximum":1})", 5},
      {R"({"type":"object","properties":{}})", 1},
      {R"({"type":"object","properties":{"a":{"type":"boolean"},"b":{"type":"boolean"}},"required":["a"]})",
       4},
      {R"({"type":"object","properties":{"a":{"type":"image"}},"required":["a"]})", 4},
      {R"({"type":"object","properties":{"a":{"type":"string","enum":[]}}})", 0},
      {R"({"type":"array","items":{"type":"boolean"}})", 6},
      {R"({"type":"array","items":{"type":"boolean"},"minItems":2,"maxItems":2})", 2},
      {R"({"type":"array","items":{"type":"file"},"minItems":3,"maxItems":1})", 48},
      {R"({"anyOf":[{"type":"boolean"},{"type":"string","enum":["x"]}]})", 4},
      {R"({"anyOf":[]})", 0},
      {R"({"anyOf":[{"type":"string","enum":[]}]})", 0},
      {any_of_pairs, 18446744073709551615u},
      {nested(R"({"type":"array","items":)", R"({"type":"file"})", "}", 45), 18446744073709551615u},
  };
  for (const auto& c : cases) EXPECT_EQ(inner_permutations(schema(c.schema)), c.count) << c.schema;
}

TEST(DistinctLengths, FollowTheBounds) {
  // Traced cases: maximum 3 alone is below 10, so the lengths start at 0 with mid 1. Minimum 4 and
  // maximum 1 give mid (4 + 1) / 2 = 2. A minimum of 2^64 - 1 saturates lo + 10 back to itself,
  // leaving one length.
  struct Case {
    std::optional<uint64_t> min, max;
    std::vector<uint64_t> lengths;
  } cases[] = {
      {std::nullopt, std::nullopt, {0, 5, 10}},
      {2, std::nullopt, {2, 7, 12}},
      {std::nullopt, 3, {0, 1, 3}},
      {std::nullopt, 15, {5, 10, 15}},
      {std::nullopt, 10, {0, 5, 10}},
      {std::nullopt, 0, {0}},
      {2, 2, {2}},
      {2, 3, {2, 3}},
      {3, 1, {3, 2, 1}},
      {4, 1, {4, 2, 1}},
      {0, 1, {0, 1}},
      {18446744073709551615u, std::nullopt, {18446744073709551615u}},
      {std::nullopt,
       18446744073709551615u,
       {18446744073709551605u, 18446744073709551610u, 18446744073709551615u}},
  };
  for (const auto& c : cases) {
    ArrayInputSchema s;
    s.min_items = c.min;
    s.max_items = c.max;
    // value_or(99) prints 99 for an absent bound in the failure message.
    EXPECT_EQ(distinct_lengths(s), c.lengths) << c.min.value_or(99) << " " << c.max.value_or(99);
  }
}

TEST(Variants, FollowTheBoundsInOrder) {
  using V = Variant;
  // For number minimum -1 and maximum 0, kMaximum is dropped because it equals zero. Only the
  // negative fraction has room there.
  struct Case {
    std::string_view schema;
    std::vector<V> variants;
  } cases[] = {
      {R"({"type":"integer"})", {V::kZero, V::kNegative, V::kPositive}},
      {R"({"type":"integer","minimum":0,"maximum":10})", {V::kZero, V::kMaximum}},
      {R"({"type":"integer","minimum":5,"maximum":5})", {V::kMinimum, V::kMaximum}},
      {R"({"type":"integer","maximum":-5})", {V::kMaximum, V::kNegative}},
      {R"({"type":"integer","minimum":3,"maximum":1})", {V::kMinimum, V::kMaximum}},
      {R"({"type":"integer","minimum":-3})", {V::kZero, V::kMinimum, V::kPositive}},
      {R"({"type":"number"})",
       {V::kZero, V::kNegative, V::kPositive, V::kNegativeFraction, V::kPositiveFraction}},
      {R"({"type":"number","minimum":0.5})", {V::kMinimum, V::kPositive}},
      {R"({"type":"number","minimum":0,"maximum":1})",
       {V::kZero, V::kMaximum, V::kPositiveFraction}},
      {R"({"type":"number","minimum":-1,"maximum":0})",
       {V::kZero, V::kMinimum, V::kNegativeFraction}},
      {R"({"type":"number","maximum":-2})", {V::kMaximum, V::kNegative}},
  };
  for (const auto& c : cases) {
    InputSchema s = schema(c.schema);
    // Picks the integer or number variant list, depending on which kind the parsed schema holds.
    auto got = std::holds_alternative<expression::IntegerInputSchema>(s.value)
                   ? integer_variants(std::get<expression::IntegerInputSchema>(s.value))
                   : number_variants(std::get<expression::NumberInputSchema>(s.value));
    EXPECT_EQ(got, c.variants) << c.schema;
  }
}

TEST(ShuffledCycleDraws, EachPassYieldsEveryEntryOnce) {
  for (uint64_t seed : kSeeds) {
    Rng rng = Rng::from_seed(seed);
    // One rng is shared across all sizes, so each cycle starts from a different state. Size 1 is
    // never shuffled.
    for (uint64_t n : {1, 2, 5, 16}) {
      ShuffledCycle cycle = ShuffledCycle::indices(n, rng);
      for (int pass = 0; pass < 4; ++pass) {
        std::set<uint64_t> seen;
        // Four passes cover the constructor's shuffle and three reshuffles.
        for (uint64_t i = 0; i < n; ++i) seen.insert(*cycle.draw(rng));
        EXPECT_EQ(seen.size(), n);
      }
    }
    // An empty cycle yields none on its first draw.
    ShuffledCycle empty = ShuffledCycle::indices(0, rng);
    EXPECT_FALSE(empty.draw(rng));
  }
}

// Every pass of `count` draws yields exactly `expected` (as a multiset of texts),
// for every seed.
TEST(Generators, EachPassYieldsEveryVariant) {
  // For integers from -500 to 500, only zero and the two bounds appear, with no random ranges.
  // Number minimum 0 and maximum 0 yields only zero. The anyOf case repeats "x" to fill the
  // boolean's width of 2.
  struct Case {
    std::string_view schema;
    std::multiset<std::string> pass;
  } cases[] = {
      {R"({"type":"boolean"})", {"true", "false"}},
      {R"({"type":"string","enum":["a","b","c"]})", {R"("a")", R"("b")", R"("c")"}},
      {R"({"type":"integer","minimum":0,"maximum":10})", {"0", "10"}},
      {R"({"type":"integer","minimum":5,"maximum":5})", {"5", "5"}},
      {R"({"type":"integer","minimum":-500,"maximum":500})", {"0", "-500", "500"}},
      {R"({"type":"number","minimum":0,"maximum":0})", {"0.0"}},
      {R"({"type":"object","properties":{}})", {"{}"}},
      {R"({"anyOf":[{"type":"boolean"},{"type":"string","enum":["x"]}]})",
       {"true", "false", R"("x")", R"("x")"}},
      {R"({"type":"array","items":{"type":"boolean"},"minItems":1,"maxItems":1})",
       {"[true]", "[false]"}},
  };
  for (const auto& c : cases) {
    InputSchema s = schema(c.schema);
    for (uint64_t seed : kSeeds) {
      // Three passes: the first uses the constructor's shuffle, and the two after it are
      // reshuffled.
      auto values = draw(s, seed, 3 * c.pass.size());
      for (size_t pass = 0; pass < 3; ++pass) {
        std::multiset<std::string> got(values.begin() + pass * c.pass.size(),
                                       values.begin() + (pass + 1) * c.pass.size());
        EXPECT_EQ(got, c.pass) << c.schema << " seed " << seed;
      }
    }
  }
}

TEST(Generators, MediaPassesCoverEveryPayloadShape) {
  // For each seed, all `count` draws must validate and show `count` distinct shapes. One pass
  // therefore covers every payload variant.
  auto shapes = [](std::string_view text, size_t count, auto shape_of) {
    InputSchema s = schema(text);
    std::set<std::string> seen;
    for (uint64_t seed : kSeeds) {
      auto generator = generate(s, Rng::from_seed(seed));
      seen.clear();
      for (size_t i = 0; i < count; ++i) {
        auto v = generator->next();
        EXPECT_TRUE(v && s.validate_input(*v));
        seen.insert(shape_of(*v->get_if<expression::InputValue::ContentPart>()));
      }
      EXPECT_EQ(seen.size(), count) << text;
    }
  };
  namespace message = agent::completions::message;
  shapes(R"({"type":"image"})", 4, [](const message::RichContentPart& p) {
    const auto& image = std::get<message::ImageUrlPart>(p.value).image_url;
    EXPECT_GE(image.url.size(), 1u);
    EXPECT_LE(image.url.size(), 32u);
    // The absent detail plus three detail values give the 4 shapes.
    return image.detail ? std::string(serde::to_json(*image.detail)) : std::string("absent");
  });
  shapes(R"({"type":"audio"})", 2, [](const message::RichContentPart& p) {
    return std::get<message::InputAudioPart>(p.value).input_audio.format;
  });
  shapes(R"({"type":"video"})", 2,
         [](const message::RichContentPart& p) { return std::string(p.tag()); });
  shapes(R"({"type":"file"})", 16, [](const message::RichContentPart& p) {
    const auto& f = std::get<message::FilePart>(p.value).file;
    // Four presence bits give the 16 file shapes.
    return std::to_string(f.file_data.has_value()) + std::to_string(f.file_id.has_value()) +
           std::to_string(f.filename.has_value()) + std::to_string(f.file_url.has_value());
  });
}

TEST(Generators, OptionalPropertiesAppearHalfOfEachPass) {
  // The count is max(2 for the required a, 2 · 2 for the optional b) = 4. Each pass of 4 draws
  // must therefore have b present exactly twice.
  InputSchema s =
      schema(R"({"type":"object","properties":{"a":{"type":"boolean"},"b":{"type":"boolean"}},
                             "required":["a"]})");
  for (uint64_t seed : kSeeds) {
    auto generator = generate(s, Rng::from_seed(seed));
    for (int pass = 0; pass < 3; ++pass) {
      int present = 0;
      for (int i = 0; i < 4; ++i) {
        auto v = generator->next();
        ASSERT_TRUE(v);
        const auto& object = std::get<InputObject>(v->value);
        ASSERT_TRUE(object.find("a"));
        // "a" comes first because objects insert keys in property order.
        EXPECT_EQ(object.entries.front().first, "a");
        present += object.find("b") != nullptr;
      }
      EXPECT_EQ(present, 2);
    }
  }
}

TEST(Generators, ValuesFitTheirSchemaAndRandomRangesHoldTheirBounds) {
  // Several bounds lie outside ±100, so there the random ranges are empty and return the bound
  // itself.
  const char* schemas[] = {
      R"({"type":"integer"})",
      R"({"type":"integer","minimum":-3})",
      R"({"type":"integer","maximum":-500})",
      R"({"type":"integer","minimum":1000})",
      R"({"type":"number"})",
      R"({"type":"number","maximum":-1e300})",
      R"({"type":"number","minimum":250.5})",
      R"({"type":"string"})",
      R"({"type":"array","items":{"type":"integer","minimum":-2,"maximum":2},"minItems":1,"maxItems":4})",
      R"({"type":"object","properties":{"n":{"type":"number","minimum":0,"maximum":1},
          "l":{"type":"array","items":{"anyOf":[{"type":"string"},{"type":"video"}]}}},"required":["n"]})",
  };
  for (const char* text : schemas) {
    InputSchema s = schema(text);
    for (uint64_t seed : kSeeds) {
      auto generator = generate(s, Rng::from_seed(seed));
      for (int i = 0; i < 60; ++i) {
        auto v = generator->next();
        ASSERT_TRUE(v) << text;
        EXPECT_TRUE(s.validate_input(*v)) << text << " " << serde::to_json(*v);
        // Values other than zero and the listed bounds must come from the random ranges, within
        // ±[1, 100]. The -500 and 1000 schemas return those bounds from empty ranges.
        if (const auto* x = v->get_if<int64_t>();
            x && *x != 0 && *x != -3 && *x != -500 && *x != 1000) {
          EXPECT_TRUE((*x >= -100 && *x <= -1) || (*x >= 1 && *x <= 100)) << *x;
        }
      }
    }
  }
}

TEST(Generators, NaNBoundsFallBackToTheFixedEnds) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  InputSchema s{expression::NumberInputSchema{{}, std::nullopt, std::nullopt, kNaN}};
  // No minimum: zero is out (NaN >= 0 is false), the NaN maximum comes as it is,
  // and the negative range ends at -1.
  EXPECT_EQ(number_variants(std::get<expression::NumberInputSchema>(s.value)),
            (std::vector<Variant>{Variant::kMaximum, Variant::kNegative}));
  // The kMaximum variant yields the NaN itself, while kNegative draws from [-100, -1].
  for (uint64_t seed : kSeeds) {
    auto generator = generate(s, Rng::from_seed(seed));
    for (int i = 0; i < 10; ++i) {
      double x = *generator->next()->get_if<double>();
      EXPECT_TRUE(std::isnan(x) || (x >= -100 && x <= -1)) << x;
    }
  }
}

TEST(Streams, StopAfterTheCountAndRepeatForASeed) {
  InputSchema s =
      schema(R"({"type":"object","properties":{"a":{"type":"file"},"b":{"type":"string"}}})");
  // a counts 2 · 16 = 32 as an optional file, and b counts 2 · 2 = 4 as an optional string; the
  // maximum is 32.
  ASSERT_EQ(inner_permutations(s), 32u);
  for (uint64_t seed : kSeeds) {
    Stream first(s, Rng::from_seed(seed)), second(s, Rng::from_seed(seed));
    int count = 0;
    while (auto v = first.next()) {
      auto w = second.next();
      ASSERT_TRUE(w);
      EXPECT_EQ(serde::to_json(*v), serde::to_json(*w));
      ++count;
    }
    // The stream stops at its count, even though its generators could keep yielding.
    EXPECT_EQ(count, 32);
  }
  // A string with an empty enum ends the stream at once.
  Stream empty(
      schema(
          R"({"type":"object","properties":{"a":{"type":"string","enum":[]}},"required":["a"]})"),
      Rng::from_seed(1));
  EXPECT_FALSE(empty.next());
}

TEST(Streams, RefuseSchemasTooLargeToBuild) {
  // Traced cases: minItems 10^12 counts only 6, but its element generators exceed the node limit.
  // minItems and maxItems of 10000 build 10001 nodes and are accepted. Boolean arrays nested 3
  // deep need 3616 nodes, and 6 deep need 12204241. The inner 40 levels of the last case count 2 ·
  // 3^40, above 2^64.
  struct Case {
    std::string schema;
    bool refused;
  } cases[] = {
      {R"({"type":"array","items":{"type":"boolean"},"minItems":1000000000000})", true},
      {R"({"type":"array","items":{"type":"boolean"},"maxItems":18446744073709551615})", true},
      {R"({"type":"array","items":{"type":"boolean"},"minItems":10000,"maxItems":10000})", false},
      {nested(R"({"anyOf":[{"type":"boolean"},)", R"({"type":"boolean"})", "]}", 70), true},
      {nested(R"({"type":"array","items":)", R"({"type":"boolean"})", "}", 6), true},
      {nested(R"({"type":"array","items":)", R"({"type":"boolean"})", "}", 3), false},
      // Arrays of length 0 build no element generator, but the count of what
      // they hold still sets how many inputs a check would draw.
      {nested(R"({"type":"array","maxItems":0,"items":)",
              nested(R"({"type":"array","minItems":1,"maxItems":3,"items":)", R"({"type":"boolean"})",
                     "}", 40),
              "}", 1),
       true},
  };
  for (const auto& c : cases) {
    Stream stream(schema(c.schema), Rng::from_seed(3));
    // A refused stream shows as having no first value; every accepted case yields one.
    EXPECT_EQ(!stream.next().has_value(), c.refused) << c.schema.substr(0, 80);
  }
}

}  // namespace
}  // namespace kestrune::functions::check::example_inputs

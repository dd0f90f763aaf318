// The seed-free pieces of the vector field checks: equality of inputs, the
// array-length check of merged inputs, and random subsets by their invariants.
#include "functions/check/check_vector_fields.h"

#include <gtest/gtest.h>

#include <set>

#include "functions/expression/test_support.h"

namespace kestrune::functions::check {
namespace {

using expression::testing::read_json;

// Each case runs in both argument orders below, so every expectation also requires inputs_equal to
// be symmetric. Key order is ignored, but array order and length are not.
TEST(InputsEqual, ComparesKindsValuesAndMembersByKey) {
  struct Case {
    std::string_view a, b;
    bool equal;
  } cases[] = {
      {R"({"a":1,"b":[true,"x"]})", R"({"b":[true,"x"],"a":1})", true},
      {R"({"a":1})", R"({"a":1,"b":2})", false},
      {R"({"a":1,"b":2})", R"({"a":1,"c":2})", false},
      {"[1,2]", "[2,1]", false},
      {"[1]", "[1,1]", false},
      {"1", "1.0", false},
      {"1.0", "1.0", true},
      {"0.0", "-0.0", true},
      {R"("a")", R"("a")", true},
      {"true", "1", false},
      {R"({"type":"text","text":"hi"})", R"(["text","hi"])", true},
      {R"({"type":"image_url","image_url":{"url":"u"}})",
       R"({"type":"image_url","image_url":{"url":"u","detail":"auto"}})", false},
      {R"({"type":"input_video","video_url":{"url":"v"}})",
       R"({"type":"video_url","video_url":{"url":"v"}})", false},
      {R"({"type":"file","file":{"filename":"a"}})", R"({"type":"file","file":{"filename":"a"}})",
       true},
      {R"({"type":"file","file":{"filename":"a"}})", R"({"type":"file","file":{"file_id":"a"}})",
       false},
      // A content part and an object of the same shape are different kinds.
      {R"({"type":"text","text":"hi"})", R"({"type":"text","text":"hi","x":{}})", true},
      {R"({"k":{"type":"text","text":"hi"}})", R"({"k":{"type":"text"}})", false},
  };
  // The two values of a case are read independently from their JSON texts, so neither shares
  // storage with the other.
  for (const auto& c : cases) {
    auto a = read_json<InputValue>(c.a), b = read_json<InputValue>(c.b);
    EXPECT_EQ(inputs_equal(a, b), c.equal) << c.a << " vs " << c.b;
    EXPECT_EQ(inputs_equal(b, a), c.equal) << c.b << " vs " << c.a;
  }
  // A NaN number must not equal itself, so inputs_equal is not reflexive for such inputs, unlike
  // the JSON cases above.
  InputValue nan{std::numeric_limits<double>::quiet_NaN()};
  EXPECT_FALSE(inputs_equal(nan, nan));
}

// The schema nests an object whose "items" array needs 3 to 4 elements, each an object whose
// "tags" array allows at most one. Messages name the value by a path built from "root", with
// ".key" for members and "[i]" for elements.
TEST(ValidateInputAgainstSchema, ChecksArrayLengthsAlongThePath) {
  const std::string_view schema =
      R"({"type":"object","properties":{"items":{"type":"array","minItems":3,"maxItems":4,"items":
          {"type":"object","properties":{"tags":{"type":"array","maxItems":1,"items":{"type":"string"}}}}}}})";
  // An absent error means the value passes; otherwise the exact message text, code included, is
  // expected.
  struct Case {
    std::string_view value;
    std::optional<std::string> error;
  } cases[] = {
      {R"({"items":[{},{}]})", "VF23: root.items: array has 2 items but min_items is 3"},
      {R"({"items":[{},{},{},{},{}]})", "VF24: root.items: array has 5 items but max_items is 4"},
      {R"({"items":[{},{"tags":["a","b"]},{}]})",
       "VF24: root.items[1].tags: array has 2 items but max_items is 1"},
      {R"({"items":[{"tags":5},{"tags":[1,2,3]},{}]})",
       "VF24: root.items[1].tags: array has 3 items but max_items is 1"},
      // Only lengths count: wrong kinds, undeclared members and absent ones pass.
      {R"({"items":[1,"x",{"tags":[]}],"other":[]})", std::nullopt},
      {R"({})", std::nullopt},
      {R"([1])", std::nullopt},
      {R"({"items":"not an array"})", std::nullopt},
  };
  // The schema is read once and shared by every case.
  auto s = read_json<InputSchema>(schema);
  for (const auto& c : cases) {
    // In the fourth case, element 0's "tags" is the number 5, which is skipped rather than
    // reported. The first failure is therefore at index 1, where 3 tags exceed max_items 1.
    EXPECT_EQ(validate_input_against_schema(read_json<InputValue>(c.value), s, "root"), c.error)
        << c.value;
  }
  // Any-of schemas are not looked into.
  auto any_of =
      read_json<InputSchema>(R"({"anyOf":[{"type":"array","minItems":5,"items":{"type":"string"}}]})");
  // An empty array passes even though the only branch demands minItems 5.
  EXPECT_EQ(validate_input_against_schema(read_json<InputValue>("[]"), any_of, "root"), std::nullopt);
}

// Each seed gets one generator shared by every call in its loop, so later draws depend on the
// earlier ones.
TEST(RandomSubsets, AreAscendingDistinctAndAtLeastTwoLong) {
  for (uint64_t seed : {0u, 1u, 99u}) {
    krandom::ChaCha12 rng = krandom::ChaCha12::from_seed(seed);
    EXPECT_TRUE(random_subsets(0, 5, rng).empty());
    EXPECT_TRUE(random_subsets(1, 5, rng).empty());
    // With n = 2, the only subset of at least two indices is {0, 1}, so all five draws must equal
    // it.
    for (auto subset : random_subsets(2, 5, rng)) EXPECT_EQ(subset, (std::vector<uint64_t>{0, 1}));
    // The requested count holds even when every subset is identical.
    EXPECT_EQ(random_subsets(2, 5, rng).size(), 5u);
    for (uint64_t n : {3u, 7u, 40u}) {
      auto subsets = random_subsets(n, 50, rng);
      ASSERT_EQ(subsets.size(), 50u);
      std::set<size_t> sizes;
      for (const auto& subset : subsets) {
        ASSERT_GE(subset.size(), 2u);
        EXPECT_TRUE(std::is_sorted(subset.begin(), subset.end()));
        EXPECT_EQ(std::set<uint64_t>(subset.begin(), subset.end()).size(), subset.size());
        EXPECT_LT(subset.back(), n);
        sizes.insert(subset.size());
      }
      // Across 50 draws, more than one subset size must appear. For n = 3 that means both 2 and 3
      // occur.
      EXPECT_GT(sizes.size(), 1u);
    }
  }
  // Indices are joined by ", " inside square brackets.
  EXPECT_EQ(subset_text({0, 2, 3}), "[0, 2, 3]");
}

}  // namespace
}  // namespace kestrune::functions::check

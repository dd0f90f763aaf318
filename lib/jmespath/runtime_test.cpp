// The runtime table: registration with typed signatures, replacement, and
// concurrent searches over one runtime and one compiled expression.
#include "jmespath/runtime.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "jmespath/test_support.h"

namespace jmespath {
namespace {

// After the standard set is registered, "length" is replaced and "abs" is left untouched. "twice"
// applies &a two times: on {"a":{"a":7}} the first pass gives {"a":7} and the second gives 7.
// "count" is variadic over number|string, so three arguments give 3, while `null` at zero-based
// index 1 fails the type check.
TEST(Runtime, RegistrationReplacesAndChecksTypedSignatures) {
  Runtime runtime;
  runtime.register_standard_functions();
  runtime.register_function("length", {{ArgType::kAny}},
                            [](const Call&) { return Value::string("replaced"); });
  runtime.register_function("twice", {{ArgType::kExpref, ArgType::kAny}, false},
                            [](const Call& call) {
                              Value once = call.apply(call.arg(0), call.arg(1));
                              return call.apply(call.arg(0), once);
                            });
  runtime.register_function(
      "count", {{ArgType::kNumber | ArgType::kString}, true},
      [](const Call& call) { return Value::unsigned_integer(call.args().size()); });
  EXPECT_EQ(testing::outcome(runtime, "length(`1`)"), R"("replaced")");
  EXPECT_EQ(testing::outcome(runtime, "twice(&a, @)", R"({"a": {"a": 7}})"), "7");
  EXPECT_EQ(testing::outcome(runtime, "count(`1`, 'x', `2`)"), "3");
  EXPECT_EQ(testing::outcome(runtime, "count(`1`, `null`)"),
            "!Argument 1 expects type number|string, given null");
  EXPECT_EQ(testing::outcome(runtime, "abs(`-1`)"), "1.0");
}
// Combined bits print in bit order, and the bare kAny set prints as "any".
TEST(Runtime, TypeNames) {
  const std::pair<ArgType, const char*> cases[] = {
      {ArgType::kNumber, "number"},
      {ArgType::kExpref, "expref"},
      {ArgType::kArrayOfArray, "array[array]"},
      {ArgType::kArrayOfNumber | ArgType::kArrayOfString, "array[number]|array[string]"},
      {ArgType::kAny, "any"},
      {ArgType::kString | ArgType::kArray, "string|array"},
  };
  for (const auto& [type, name] : cases) EXPECT_EQ(type.name(), name);
}

// Eight threads run the same compiled expression 2000 times each against one shared document. This
// depends on values being shareable for reading across threads. sort_by on k puts "a" before "b",
// and join gives "a,b".
TEST(Runtime, OneExpressionSearchesOnManyThreads) {
  const Runtime& runtime = testing::standard_runtime();
  Expression expression = runtime.compile("sort_by(items, &k)[*].v | join(',', @)");
  Value doc = parse_json(R"({"items": [{"k": 2, "v": "b"}, {"k": 1, "v": "a"}]})");
  std::vector<std::thread> threads;
  std::vector<std::string> results(8);
  for (size_t i = 0; i < results.size(); ++i) {
    // Each thread writes only its own results[i], so no two threads write the same string.
    threads.emplace_back([&, i] {
      for (int n = 0; n < 2000; ++n) results[i] = to_json(expression.search(doc));
    });
  }
  for (std::thread& t : threads) t.join();
  for (const std::string& r : results) EXPECT_EQ(r, R"("a,b")");
}

}  // namespace
}  // namespace jmespath

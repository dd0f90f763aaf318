// Compiled vector completion tasks and the raw scores of the output trials.
#include "functions/check/compile_and_validate.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>

#include "decimal/arithmetic.h"
#include "decimal/test_util.h"
#include "serde/codec.h"
#include "functions/expression/scope.h"
#include "functions/expression/test_support.h"
#include "random/chacha.h"

namespace kestrune::functions::check {
namespace {

using expression::testing::read_json;

TEST(ValidateCompiledTask, VectorCompletionMessagesAndResponses) {
  // The messages and responses go through read_json as JSON texts, and `parts` is one text content
  // part, the smallest valid content array. The second and third cases have no responses at all,
  // yet they report the message rules. So every message is checked before the response count.
  const std::string parts = R"([{"type":"text","text":"t"}])";
  struct Case {
    std::string messages, responses;
    std::optional<std::string> expected;
  } cases[] = {
      {"[]", "[" + parts + "," + parts + "]",
       "CV27: Input {}, task [1][2]: compiled task must have at least 1 message"},
      {R"([{"role":"assistant"},{"role":"user","content":"plain"}])", "[]",
       "CV39: Input {}, task [1][2], message [1] (user): compiled content must be an array of "
       "content parts, not a plain string"},
      {R"([{"role":"assistant","content":"plain"}])", "[]",
       "CV40: Input {}, task [1][2], message [0] (assistant): compiled content must be an array of "
       "content parts, not a plain string"},
      {"[{\"role\":\"user\",\"content\":" + parts + "}]", "[" + parts + "]",
       "CV28: Input {}, task [1][2]: compiled task must have at least 2 responses, found 1. Try "
       "setting `minItems` to 2 on the `input_schema`."},
      {"[{\"role\":\"user\",\"content\":" + parts + "}]", "[" + parts + ",\"plain\"]",
       "CV29: Input {}, task [1][2], response [1]: compiled response must be an array of content "
       "parts, not a plain string"},
      {"[{\"role\":\"user\",\"content\":" + parts + "}]", "[" + parts + "," + parts + "]",
       std::nullopt},
  };
  // Each case varies only the messages and responses. The output expression passes the raw output
  // through in every case, so the valid case ends in nullopt.
  for (const auto& c : cases) {
    task::Task t{task::VectorCompletionTask{
        read_json<std::vector<agent::completions::message::Message>>(c.messages),
        read_json<std::vector<agent::completions::message::RichContent>>(c.responses),
        expression::Expression::special("output")}};
    // Task index 1 and instance 2 appear as "task [1][2]" in every expected message, and "{}" is
    // the quoted input text. No children are given because a vector completion task calls none.
    EXPECT_EQ(validate_compiled_task("{}", 1, 2, t, nullptr), c.expected) << c.messages;
  }
}

// random_scores(0) must yield nothing, not a division of zero draws by a zero sum. The sizes run
// from one score up to 300.
TEST(RandomScores, ArePositiveAndAddUpToOne) {
  krandom::ThreadRng rng = krandom::thread_rng();
  EXPECT_TRUE(random_scores(0, rng).empty());
  for (uint64_t n : {1u, 2u, 7u, 300u}) {
    auto scores = random_scores(n, rng);
    ASSERT_EQ(scores.size(), n);
    kdecimal::Decimal sum;
    for (const auto& s : scores) {
      // Each raw draw is at least 0.01 before it is divided by the sum, so no score can reach zero
      // or turn negative.
      EXPECT_FALSE(s.is_sign_negative() || s.is_zero());
      // checked_add returns an optional, dereferenced here on the assumption that these small sums
      // never overflow.
      sum = *kdecimal::checked_add(sum, s);
    }
    // The decimals are read from doubles, so they add up to 1 only within the doubles' rounding. A
    // tolerance of 1e-12 is needed rather than exact equality.
    EXPECT_NEAR(kdecimal::to_f64(sum), 1.0, 1e-12);
  }
}

// The trials' set of seen outputs is keyed without writing JSON; its keys must
// still tell two outputs apart exactly when their texts differ.
TEST(DuplicateKey, EqualExactlyWhenTheTextsAre) {
  // Each pair is judged against its compact JSON, not its numeric value. 0.5 and 0.50 are equal
  // numbers whose texts may still differ. Other pairs test long decimals next to short ones, the
  // sign of zero, a scalar against a one-element vector, reordered or lengthened vectors, nested
  // vectors and error objects.
  const std::pair<std::string, std::string> pairs[] = {
      {"0.5", "0.50"},
      {"0.1", "0.1000000000000000055511151231"},
      {"0.1", "0.1000000000000000055511151232"},
      {"0.3333333333333333", "0.3333333333333333148296162562"},
      {"1", "1.0"},
      {"0", "-0"},
      {"0.0", "-0.0"},
      {"0.5", "[0.5]"},
      {"[]", "[]"},
      {"[]", "[[]]"},
      {"[0.2,0.8]", "[0.20,0.80]"},
      {"[0.2,0.8]", "[0.8,0.2]"},
      {"[0.2,0.8]", "[0.2,0.8,0]"},
      {"[[0.2],[0.8]]", "[[0.20],[0.80]]"},
      {R"({"error":"x"})", R"({"error":"x"})"},
      {R"({"error":"x"})", R"({"error":"y"})"},
  };
  auto output = [](const std::string& text) {
    // Decimals keep the written form, which reading numbers from JSON would lose.
    if (text.front() != '[' && text.front() != '{') {
      // Scalars are parsed as decimals straight from the text, so a trailing zero or a minus sign
      // on zero survives into the output.
      return expression::TaskOutputOwned{kdecimal::testing::parse(text)};
    }
    // This vector is built by hand because reading it as JSON would turn 0.20 into the same number
    // as 0.2 and lose the written zeros.
    if (text == "[0.20,0.80]") {
      return expression::TaskOutputOwned{expression::DecimalVector{
          kdecimal::testing::parse("0.20"), kdecimal::testing::parse("0.80")}};
    }
    return read_json<expression::TaskOutputOwned>(text);
  };
  for (const auto& [a, b] : pairs) {
    const auto x = output(a), y = output(b);
    // The test checks equality in both directions: equal keys imply equal texts, and unequal keys
    // imply unequal texts.
    EXPECT_EQ(duplicate_key(x) == duplicate_key(y), serde::to_json(x) == serde::to_json(y))
        << a << " vs " << b;
  }
}

// The trials of an output that passes its raw output through judge it as
// doubles; on the same draws they must end as the evaluated trials do:
// random draws, repeated ones (CV11), first values a few patterns apart, sums
// outside the window (CV15), lengths against the parent, values outside the
// band the comparison is drawn for, and scalars likewise.
TEST(OutputTrials, PassingThroughAgreesWithEvaluating) {
  using Draws = std::function<void(uint64_t trial, std::vector<double>&)>;
  // The generator sits behind a shared_ptr, so every copy of the returned std::function advances
  // one stream instead of replaying the same draws.
  auto seeded = [](uint64_t seed, bool scalar) {
    auto rng = std::make_shared<krandom::ChaCha12>(krandom::ChaCha12::from_seed(seed));
    return Draws([rng, scalar](uint64_t, std::vector<double>& y) {
      if (scalar) {
        draw_scalar(*rng, y);
      } else {
        // The draw below has already resized y to the case's n, so y.size() gives draw_scores the
        // length to fill.
        draw_scores(y.size(), *rng, y);
      }
    });
  };
  // Every trial gets the same values, so any case built from this must fail as a duplicate.
  auto fixed = [](std::vector<double> v) {
    return Draws([v](uint64_t, std::vector<double>& y) { y = v; });
  };
  // The first value moves by `step` patterns a trial, the rest stay.
  auto creeping = [](double first, uint64_t step, bool scalar) {
    return Draws([first, step, scalar](uint64_t t, std::vector<double>& y) {
      // Adding to the bit pattern of a positive double moves it up by that many representable
      // doubles. Trial 1 gets `first` unchanged, and with step 4096 trial 3 lies 8192 doubles
      // above it. The second score stays at 1 - first.
      const double moved = std::bit_cast<double>(std::bit_cast<uint64_t>(first) + (t - 1) * step);
      y = scalar ? std::vector<double>{moved} : std::vector<double>{moved, 1 - first};
    });
  };
  struct Case {
    std::string name;
    TrialShape shape;
    std::optional<uint64_t> parent;
    Draws draws;
    // nullopt means both roads must pass. A non-empty string is a prefix of the failure both must
    // report.
    std::optional<std::string> expected;  // "" leaves the verdict to the comparison
  } cases[] = {
      {"random", {false, 3}, 3, nullptr, std::nullopt},
      {"random, many", {false, 300}, 300, nullptr, std::nullopt},
      {"random, no parent", {false, 3}, std::nullopt, nullptr, "CV13"},
      {"random, other length", {false, 3}, 4, nullptr, "CV14"},
      {"random scalars", {true, 1}, std::nullopt, nullptr, std::nullopt},
      {"random scalars, a parent length", {true, 1}, 3, nullptr, "CV16"},
      {"repeated", {false, 2}, 2, fixed({0.25, 0.75}), "CV11"},
      {"repeated scalars", {true, 1}, std::nullopt, fixed({0.25}), "CV11"},
      {"one score", {false, 1}, 1, fixed({1.0}), "CV11"},
      {"creeping by one", {false, 2}, 2, creeping(0.1, 1, false), ""},
      {"creeping by 2^12", {false, 2}, 2, creeping(0.1, 4096, false), ""},
      {"creeping by 2^20", {false, 2}, 2, creeping(0.3, 1 << 20, false), ""},
      {"creeping by 2^24", {false, 2}, 2, creeping(0.3, 1 << 24, false), std::nullopt},
      {"scalars creeping by one", {true, 1}, std::nullopt, creeping(0.7, 1, true), ""},
      {"scalars creeping by 2^14", {true, 1}, std::nullopt, creeping(0.01, 1 << 14, true), ""},
      {"sum too small", {false, 2}, 2, fixed({0.25, 0.5}), "CV15"},
      {"sum too large", {false, 2}, 2, fixed({0.5, 0.52}), "CV15"},
      {"sum at the edge", {false, 2}, 2, fixed({0.5, 0.4949999}), ""},
      {"scores outside 0 to 1", {false, 3}, 3, fixed({1.5, -0.75, 0.25}), ""},
      {"scalar above the window", {true, 1}, std::nullopt, fixed({1.5}), "CV12"},
      {"tiny first score", {false, 2}, 2, fixed({1e-15, 1 - 1e-15}), "CV11"},
  };
  // The messages and responses are empty because output_trials only evaluates the output
  // expression over the drawn raw outputs.
  task::Task task{task::VectorCompletionTask{{}, {}, expression::Expression::special("output")}};
  const InputValue input = expression::testing::input("{}");
  // The seed changes per case so that cases differ, but both roads of one case reuse it.
  uint64_t seed = 0;
  for (auto& c : cases) {
    ++seed;
    std::optional<std::string> verdicts[2];
    for (bool general : {true, false}) {
      // A fresh generator per road: both see the same draws.
      const Draws draws = c.draws ? c.draws : seeded(seed, c.shape.scalar);
      uint64_t trial = 0;
      // The trial counter starts each road at zero, and the first call passes trial 1 to the
      // draws. y is sized to n before the draws fill it.
      ScoreDraw draw = [&](std::vector<double>& y) {
        y.resize(c.shape.n);
        draws(++trial, y);
      };
      // The verdicts are indexed by the bool: [true] holds the evaluating road and [false] the
      // passing-through road.
      verdicts[general] = output_trials("L", task, input, c.shape, c.parent, draw, general);
    }
    // Agreement is required in every case, including those whose expected text is empty.
    EXPECT_EQ(verdicts[false], verdicts[true]) << c.name;
    if (!c.expected) {
      EXPECT_EQ(verdicts[true], std::nullopt) << c.name;
    } else if (!c.expected->empty()) {
      ASSERT_TRUE(verdicts[true]) << c.name;
      EXPECT_TRUE(verdicts[true]->starts_with(*c.expected)) << c.name << ": " << *verdicts[true];
    }
  }
}

// An interrupt must stop both roads at the same trial, for vector scores and for scalars alike.
TEST(OutputTrials, AnInterruptEndsBothRoadsAtTheSameTrial) {
  // The counter is static so that the captureless lambda can reach it. The check reports an
  // interrupt on the fifth poll, and the expected message names trial 4.
  static int polls;
  expression::set_interrupt_check([] { return ++polls == 5; });
  task::Task task{task::VectorCompletionTask{{}, {}, expression::Expression::special("output")}};
  const InputValue input = expression::testing::input("{}");
  for (bool scalar : {false, true}) {
    std::optional<std::string> verdicts[2];
    for (bool general : {true, false}) {
      // Resetting the poll count and reseeding per road gives both roads the same polls and the
      // same draws.
      polls = 0;
      auto rng = krandom::ChaCha12::from_seed(3);
      ScoreDraw draw = [&](std::vector<double>& y) {
        if (scalar) {
          draw_scalar(rng, y);
        } else {
          draw_scores(2, rng, y);
        }
      };
      // Scalars take one value and no parent length. Vectors take two scores against a parent
      // length of 2, so neither trips a length rule before the interrupt.
      verdicts[general] = output_trials("L", task, input, {scalar, scalar ? 1u : 2u},
                                        scalar ? std::nullopt : std::optional<uint64_t>(2), draw,
                                        general);
    }
    EXPECT_EQ(verdicts[true], "CV10: L: output expression evaluation failed (trial 4): interrupted");
    EXPECT_EQ(verdicts[false], verdicts[true]);
  }
  // Clearing the check keeps later tests from being interrupted.
  expression::set_interrupt_check(nullptr);
}

// 10^12 is far above kMaxOutputLength, 2^16 = 65536, so the length is refused. The JMESPath
// literal `3` is within the limit and comes back as is.
TEST(BoundedOutputLength, RefusesLengthsNoTrialCouldAllocate) {
  auto input = expression::testing::input(R"({"n":1000000000000})");
  auto big = bounded_output_length(read_json<expression::Expression>(R"({"$jmespath":"input.n"})"), input);
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().display(), "output length 1000000000000 exceeds the limit of 65536");
  auto small = bounded_output_length(read_json<expression::Expression>(R"({"$jmespath":"`3`"})"), input);
  ASSERT_TRUE(small);
  EXPECT_EQ(*small, 3u);
}

// A template mapped zero times compiles to no tasks: nothing to validate and
// no output to try, and the tasks after it are still checked. Built in place
// rather than read, so that this unit does not compile the function reader.
TEST(CompileAndValidateOneInput, AMapOverNothingIsCheckedAsNothing) {
  using expression::Expression;
  using Input = expression::WithExpression<expression::InputValueExpression>;
  // The helper builds one call to a mock scalar function, with an optional map count, its input
  // expression and its output expression.
  auto call = [](std::string name, std::optional<Expression> map, Expression input,
                 Expression output) {
    return task::TaskExpression{task::ScalarFunctionTaskExpression{
        remote::RemotePath{remote::MockPath{std::move(name)}}, std::nullopt, std::move(map),
        Input::expression(std::move(input)), std::move(output)}};
  };
  function::RemoteScalarFunction scalar;
  scalar.description = "d";
  scalar.input_schema.value.emplace<expression::ObjectInputSchema>();
  // Task "a" is mapped `0` times, so it compiles to an empty task list and no trials are drawn for
  // it.
  scalar.tasks.push_back(call("a", Expression::jmespath("`0`"), Expression::jmespath("map"),
                              Expression::special("output")));
  // Task "b" returns the constant 0.5. It fails CV11 at index 1, which shows that the empty task
  // at index 0 did not stop the check.
  scalar.tasks.push_back(
      call("b", std::nullopt, Expression::jmespath("`1`"), Expression::jmespath("`0.5`")));
  const RemoteFunction f{std::move(scalar)};
  const auto input = expression::testing::input("{}");
  CompiledTasks out;
  EXPECT_EQ(compile_and_validate_one_input("{}", f, input, nullptr, out),
            "CV11: Input {}, task [1]: output expression produced duplicate results across 2 "
            "randomized trials \u2014 the expression must derive its output from the raw task "
            "result, not return a fixed value");
  // Both templates keep a slot in `out`: the mapped one is present with an empty task list.
  ASSERT_EQ(out.size(), 2u);
  ASSERT_TRUE(out[0]);
  EXPECT_TRUE(std::get<std::vector<task::Task>>(out[0]->value).empty());
}

// A placeholder's output length beyond what a trial may draw: an output
// expression that passes the raw output through is judged by that length
// alone (under a scalar parent, CV13 for one task and CV17 for a mapped one);
// any other expression cannot be tried, and the length fails as CV18.
TEST(CompileAndValidateOneInput, LengthsTooLongToDrawAreJudgedByTheirLength) {
  using expression::Expression;
  using Input = expression::WithExpression<expression::InputValueExpression>;
  // The placeholder's output length `100000` exceeds the 65536 limit, so no raw output of that
  // size is ever drawn.
  auto placeholder = [](std::optional<Expression> map, Expression output) {
    expression::InputSchema any_object;
    any_object.value.emplace<expression::ObjectInputSchema>();
    return task::TaskExpression{task::PlaceholderVectorFunctionTaskExpression{
        any_object, Expression::jmespath("`100000`"), Expression::jmespath("[input]"),
        Expression::jmespath("input[0]"), std::nullopt, std::move(map),
        Input::expression(Expression::jmespath("`{}`")), std::move(output)}};
  };
  struct Case {
    std::optional<Expression> map;
    Expression output;
    std::string expected;
  } cases[] = {
      {std::nullopt, Expression::special("output"),
       "CV13: Input {}, task [0]: output expression produced a vector of length 100000 but parent "
       "is a scalar function (expected a scalar value)"},
      {Expression::jmespath("`2`"), Expression::special("output"),
       "CV17: Input {}, task [0]: output expression produced Vectors(2 sub-vectors) which is not "
       "valid as a final function output"},
      {std::nullopt, Expression::jmespath("output"),
       "CV18: Input {}, task [0]: placeholder vector function output_length compilation failed: "
       "output length 100000 exceeds the limit of 65536"},
  };
  const auto input = expression::testing::input("{}");
  for (auto& c : cases) {
    function::RemoteScalarFunction scalar;
    scalar.description = "d";
    scalar.input_schema.value.emplace<expression::ObjectInputSchema>();
    scalar.tasks.push_back(placeholder(c.map, c.output));
    // Each case compiles into a fresh `out` and a freshly built function, which are moved into the
    // call.
    CompiledTasks out;
    EXPECT_EQ(compile_and_validate_one_input("{}", RemoteFunction{std::move(scalar)}, input,
                                             nullptr, out),
              c.expected);
  }
}

}  // namespace
}  // namespace kestrune::functions::check

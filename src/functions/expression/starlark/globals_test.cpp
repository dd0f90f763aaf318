// The kit's global environment: custom builtins with their exact texts, and
// the standard builtins left as they are.
#include "functions/expression/starlark/globals.h"

#include <gtest/gtest.h>

namespace kestrune::functions::expression::starlark {
namespace {

// repr of the module's value, or "error: <message>" from the rendered error.
std::string eval(const std::string& src) {
  ::starlark::Evaluation ev(*STARLARK_GLOBALS);
  // Parsing and running both write their rendered failure into this one string; a parse failure
  // comes back whole behind "parse ", so only run failures take the "error: " form that the tables
  // compare.
  std::string error;
  if (!ev.parse(src, "expression", ::starlark::syntax::Dialect::kit(), &error))
    return "parse " + error;
  ::starlark::Value v;
  // A run failure's rendering can hold more than the message. Only the text from its first "error:
  // " to the end of that line is kept, e.g. "error: sum: expected number, got bool". With no
  // newline after it, the length npos - at runs past the end and substr takes the rest.
  if (!ev.run(&v, &error)) {
    size_t at = error.find("error: ");
    return error.substr(at, error.find('\n', at) - at);
  }
  // repr prints floats with a fraction and strings quoted, which is why the sums read "3.0" and
  // the type reads "\"int\"".
  return ::starlark::repr(v);
}

// sum, abs and float always give a float, even for ints and an empty list. Every int first becomes
// its nearest double: 1 << 1100 saturates to +inf, and 9007199254740993 rounds to 9007199254740992
// before round sees it. round clamps to the int64 range, and inf - inf, a NaN, gives 0.
TEST(CustomBuiltins, ResultsAndErrors) {
  struct Case {
    const char* src;
    const char* want;
  } cases[] = {
      {"sum([])", "0.0"},
      {"sum([1, 2])", "3.0"},
      {"sum([1, 2.5])", "3.5"},
      {"sum([0.1, 0.2])", "0.30000000000000004"},
      {"sum([1, True])", "error: sum: expected number, got bool"},
      {"sum([1, None])", "error: sum: expected number, got NoneType"},
      {"sum([None, 'a'])", "error: sum: expected number, got NoneType"},
      {"sum((1, 2))", "error: sum: for parameter xs: got tuple, want list"},
      {"sum([1], 2)", "error: sum: got 2 arguments, want at most 1"},
      {"sum()", "error: sum: missing argument for xs"},
      {"sum(xs = [1])", "error: sum: positional-only parameter \"xs\" passed by name"},
      {"sum([1 << 1100])", "+inf"},
      {"abs(-3)", "3.0"},
      {"abs(2.5)", "2.5"},
      {"abs(-0.0)", "0.0"},
      {"abs(-9223372036854775808)", "9.223372036854776e+18"},
      {"abs(*[1])", "1.0"},
      {"abs(x = 1)", "error: abs: positional-only parameter \"x\" passed by name"},
      {"abs('a')", "error: abs: for parameter x: got string, want int or float"},
      {"abs(True)", "error: abs: for parameter x: got bool, want int or float"},
      {"float(3)", "3.0"},
      {"float(2.5)", "2.5"},
      {"float('1.5')", "error: float: for parameter x: got string, want int or float"},
      {"float(True)", "error: float: for parameter x: got bool, want int or float"},
      {"float()", "error: float: missing argument for x"},
      {"round(2.5)", "3"},
      {"round(-2.5)", "-3"},
      {"round(0.5)", "1"},
      {"round(0.49999999999999994)", "0"},
      {"round(-0.4)", "0"},
      {"round(1.4999999999999998)", "1"},
      {"round(7)", "7"},
      {"type(round(7))", "\"int\""},
      {"round(9007199254740993)", "9007199254740992"},
      {"round(1e300)", "9223372036854775807"},
      {"round(-1e300)", "-9223372036854775808"},
      {"round(float('inf') if False else 1e308 * 10)", "9223372036854775807"},
      {"round(-1e308 * 10)", "-9223372036854775808"},
      {"round(1e308 * 10 - 1e308 * 10)", "0"},
      {"round('x')", "error: round: for parameter x: got string, want int or float"},
      {"len([1, 2])", "2"},
      {"max(1, 3)", "3"},
      {"sorted([2, 1])", "[1, 2]"},
      {"int('7')", "7"},
      {"int(2.9)", "2"},
  };
  // Streaming the source names the failing row, since one test checks the whole table.
  for (const Case& c : cases) EXPECT_EQ(eval(c.src), c.want) << c.src;
}

// rfind with position 0 is a prefix test: each name must fail at run time, not at parse time.
// `map` is here because only a module run by run_module defines it.
TEST(CustomBuiltins, AbsentNamesAreUndefined) {
  for (const char* src : {"print('x')", "json", "struct()", "set()", "isinstance(1, int)", "map"}) {
    std::string got = eval(src);
    EXPECT_EQ(got.rfind("error: ", 0), 0u) << src << " -> " << got;
  }
}

// Equal addresses show a single build. The environment's doc is the custom one copied over by
// register_custom_functions, and `input` is absent because each module defines it.
TEST(CustomBuiltins, EnvironmentIsBuiltOnceWithItsDocumentation) {
  EXPECT_EQ(&STARLARK_GLOBALS.get(), &STARLARK_GLOBALS.get());
  EXPECT_TRUE(STARLARK_GLOBALS->frozen());
  EXPECT_EQ(STARLARK_GLOBALS->doc(),
            " Register custom functions that extend Starlark's standard library.");
  auto sum = STARLARK_GLOBALS->lookup("sum");
  ASSERT_TRUE(sum.has_value());
  EXPECT_EQ(::starlark::as_builtin(*sum)->doc,
            " Sum of a list of numbers. Returns 0 for empty list.");
  EXPECT_FALSE(STARLARK_GLOBALS->lookup("input").has_value());
}

}  // namespace
}  // namespace kestrune::functions::expression::starlark

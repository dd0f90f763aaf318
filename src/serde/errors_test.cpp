/*
 * Checks the error catalogue against exact expected texts in one table-driven test. Each row pairs
 * a helper's output with the literal it must equal. The rows cover all four of unknown_variant's
 * count branches and the None form of not_an_instance. They also cover the placeholder form of
 * python_exception, string escaping, a large float written without an exponent, found::of for
 * three kinds, and lossy_utf8's replacement of an invalid byte.
 */
#include "serde/errors.h"

#include <gtest/gtest.h>

#include <array>

#include "serde/value.h"

namespace kestrune::serde {
namespace {

TEST(Errors, Catalogue) {
  // One, two and three names reach unknown_variant's single, " or " and "one of" branches; the
  // empty case passes {} directly.
  std::array<std::string_view, 1> one = {"a"};
  std::array<std::string_view, 2> two = {"a", "b"};
  std::array<std::string_view, 3> three = {"user", "assistant", "tool"};
  // got is computed when the table is built; want is the literal it must equal.
  struct Case {
    std::string got;
    const char* want;
  } cases[] = {
      {errors::invalid_type(found::boolean(true), "u64"), "invalid type: boolean `true`, expected u64"},
      {errors::invalid_value(found::signed_int(-5), "u64"), "invalid value: integer `-5`, expected u64"},
      {errors::invalid_length(1, "struct Foo with 2 elements"),
       "invalid length 1, expected struct Foo with 2 elements"},
      {errors::missing_field("role"), "missing field `role`"},
      {errors::duplicate_field("role"), "duplicate field `role`"},
      {errors::unknown_variant("x", {}), "unknown variant `x`, there are no variants"},
      {errors::unknown_variant("x", one), "unknown variant `x`, expected `a`"},
      {errors::unknown_variant("x", two), "unknown variant `x`, expected `a` or `b`"},
      {errors::unknown_variant("x", three),
       "unknown variant `x`, expected one of `user`, `assistant`, `tool`"},
      {errors::no_variant_matched("RichContent"),
       "data did not match any variant of untagged enum RichContent"},
      {errors::not_an_instance("list", "Mapping", false),
       "unexpected type: 'list' object is not an instance of 'Mapping'"},
      {errors::not_an_instance("", "str", true), "unexpected type: 'None' is not an instance of 'str'"},
      {errors::unsupported_type("object"), "unsupported type object"},
      {errors::sequence_length(2, 3), "expected sequence of length 2, got 3"},
      {errors::python_exception("KeyError", "'a'"), "KeyError: 'a'"},
      {errors::python_exception("Boom", std::nullopt), "Boom: <exception str() failed>"},
      {errors::extra_elements(3, 1), "invalid length 3, expected 1 element in sequence"},
      {found::string("a\"b\n\x1b"), "string \"a\\\"b\\n\\u{1b}\""},
      {found::floating(1e20), "floating point `100000000000000000000.0`"},
      {found::of(Value::map()), "map"},
      {found::of(Value::null()), "unit value"},
      {found::of(Value::bytes("x")), "byte array"},
      {lossy_utf8("a\xff" "b\xc3\xa9"), "a\xef\xbf\xbd" "b\xc3\xa9"},
  };
  // EXPECT_EQ keeps going after a failure, so every mismatching row is reported, not only the
  // first.
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

}  // namespace
}  // namespace kestrune::serde

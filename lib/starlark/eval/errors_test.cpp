// Pins the exact runtime error texts of the catalogue.
#include "starlark/eval/errors.h"

#include <gtest/gtest.h>

namespace starlark {
namespace {

// Builds each message through the catalogue and compares it with the exact expected text. It
// covers every Change enumerator for frozen values and the list and dict changes for iteration. It
// also checks both branches of division_by_zero and of unpack_count, plus one constant. Any change
// to wording in the catalogue must be matched here, since the texts are compared character for
// character. Adding a case needs only a new row in the table below, because the loop at the end
// checks every row the same way.
TEST(ErrorCatalogue, ExactTexts) {
  // Both fields are std::string, so the const char* constants such as kNativeStack convert when a
  // row is built.
  struct Case {
    // got holds the text the catalogue produced, and want holds the literal it must equal.
    std::string got, want;
  } cases[] = {
      {err::unsupported_binary("+", "int", "string"), "unknown binary op: int + string"},
      {err::unsupported_unary("-", "string"), "unknown unary op: -string"},
      {err::unhashable("list"), "unhashable type: list"},
      {err::not_iterable("int"), "int value is not iterable"},
      {err::not_callable("int"), "invalid call of non-function (int)"},
      {err::no_attr("string", "foo"), "string has no .foo field or method"},
      {err::index_out_of_range("3", 2), "index 3 out of range: length 2"},
      {err::key_not_found("\"k\""), "key \"k\" not in dict"},
      {err::frozen(Change::Append), "cannot append to frozen value"},
      {err::frozen(Change::Clear), "cannot clear frozen value"},
      {err::frozen(Change::Extend), "cannot extend frozen value"},
      {err::frozen(Change::Insert), "cannot insert into frozen value"},
      {err::frozen(Change::Pop), "cannot pop from frozen value"},
      {err::frozen(Change::Remove), "cannot remove from frozen value"},
      {err::frozen(Change::Delete), "cannot delete from frozen value"},
      {err::frozen(Change::AssignElement), "cannot assign to element of frozen value"},
      {err::frozen(Change::AddAssign), "cannot apply += to frozen value"},
      {err::frozen(Change::OrAssign), "cannot apply |= to frozen value"},
      {err::during_iteration(Change::Append, "list"), "cannot append to list during iteration"},
      {err::during_iteration(Change::Clear, "list"), "cannot clear list during iteration"},
      {err::during_iteration(Change::Extend, "list"), "cannot extend list during iteration"},
      {err::during_iteration(Change::Insert, "list"), "cannot insert into list during iteration"},
      {err::during_iteration(Change::Pop, "list"), "cannot pop from list during iteration"},
      {err::during_iteration(Change::Remove, "list"), "cannot remove from list during iteration"},
      {err::during_iteration(Change::AssignElement, "list"),
       "cannot assign to element of list during iteration"},
      {err::during_iteration(Change::AddAssign, "list"),
       "cannot apply += to list during iteration"},
      {err::during_iteration(Change::Clear, "dict"), "cannot clear dict during iteration"},
      {err::during_iteration(Change::Insert, "dict"), "cannot insert into dict during iteration"},
      {err::during_iteration(Change::Delete, "dict"), "cannot delete from dict during iteration"},
      {err::during_iteration(Change::OrAssign, "dict"), "cannot apply |= to dict during iteration"},
      {err::local_before_assignment("x"), "local variable x referenced before assignment"},
      {err::division_by_zero("//"), "integer division by zero"},
      {err::division_by_zero("%"), "integer modulo by zero"},
      {err::unordered("<", "int", "string"), "int < string not implemented"},
      {err::want_type("sum", "xs", "list", "tuple"), "sum: for parameter xs: got tuple, want list"},
      {err::too_many_args("f", 1, 2), "f: got 2 arguments, want at most 1"},
      {err::missing_arg("f", "x"), "f: missing argument for x"},
      {err::unexpected_kwarg("f", "y"), "f: unexpected keyword argument \"y\""},
      {err::duplicate_arg("f", "x"), "f: got multiple values for parameter \"x\""},
      {err::positional_by_name("abs", "x"), "abs: positional-only parameter \"x\" passed by name"},
      {err::format_requires('d', "integer", "string"), "%d format requires integer: string"},
      {err::unpack_count(3, 2), "too many values to unpack (got 3, want 2)"},
      {err::unpack_count(1, 2), "too few values to unpack (got 1, want 2)"},
      {err::no_loader("lib"), "cannot load lib: no module loader is available"},
      {err::annotation_mismatch("\"a\"", "string", "int", "argument `x`"),
       "Value `\"a\"` of type `string` does not match the type annotation `int` for argument `x`"},
      {err::int_too_large(131072), "int too large (more than 131072 bits)"},
      {err::pair_length("dict", 0, 3), "dict: element #0 has length 3, want 2"},
      {err::chr_surrogate("55296"),
       "chr: Unicode code point 55296 is a surrogate (0xD800 to 0xDFFF), not a character"},
      {err::kNativeStack, "recursion limit exceeded"},
      {err::case_mapping("title", "U_ILLEGAL_ARGUMENT_ERROR"),
       "title: case mapping failed (U_ILLEGAL_ARGUMENT_ERROR)"},
      {err::memory_budget(1 << 20),
       "out of memory: the evaluation needs more than its budget of 1048576 bytes"},
  };
  // EXPECT_EQ records a failure and keeps going, so one run reports every mismatched text rather
  // than only the first.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

}  // namespace
}  // namespace starlark

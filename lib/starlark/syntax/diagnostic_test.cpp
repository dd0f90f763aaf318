// Rendering of located errors: exact layout, marker placement by code point,
// and spans that are empty, run past their line, or sit at the end of input.
#include "starlark/syntax/diagnostic.h"

#include <gtest/gtest.h>

#include "starlark/syntax/parser.h"

namespace starlark::syntax {
namespace {

Span span(uint32_t line, uint32_t col, uint32_t end_line, uint32_t end_col) {
  return Span{Pos{0, line, col}, Pos{0, end_line, end_col}};
}

TEST(Diagnostic, Layout) {
  struct Case {
    const char* source;
    Span where;
    const char* text;
  };
  const Case cases[] = {
      {"x = y + 1\n", span(1, 5, 1, 6),
       "error: undefined: y\n --> expression:1:5\n  |\n1 | x = y + 1\n  |     ^\n  |\n"},
      // Columns count code points, so the marker lines up after non-ASCII text.
      {"s = '\xce\xbb\xce\xbb' + q", span(1, 12, 1, 13),
       "error: undefined: y\n --> expression:1:12\n  |\n1 | s = '\xce\xbb\xce\xbb' + q\n  |"
       "            ^\n  |\n"},
      // A tab before the span is kept so the marker stays aligned.
      {"\tab", span(1, 2, 1, 4),
       "error: undefined: y\n --> expression:1:2\n  |\n1 | \tab\n  | \t^^\n  |\n"},
      // An empty span still gets one marker; so does the end of the input.
      {"f(", span(1, 3, 1, 3),
       "error: undefined: y\n --> expression:1:3\n  |\n1 | f(\n  |   ^\n  |\n"},
      // A span over several lines is marked to the end of its first line.
      {"a\nx = [1,\n  2]\n", span(2, 5, 3, 5),
       "error: undefined: y\n --> expression:2:5\n  |\n2 | x = [1,\n  |     ^^^\n  |\n"},
      // The gutter widens with the line number; CRLF line ends are dropped.
      {"\n\n\n\n\n\n\n\n\nzz\r\n", span(10, 1, 10, 3),
       "error: undefined: y\n  --> expression:10:1\n   |\n10 | zz\n   | ^^\n   |\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(render_diagnostic("undefined: y", "expression", c.source, c.where), c.text)
        << c.source;
  }
}

TEST(Diagnostic, ParseErrorOfModule) {
  ParseResult r = parse_module("x = (1,\n  2 +)\n", "expression", Dialect::kit());
  ASSERT_EQ(r.module, nullptr);
  EXPECT_EQ(render_diagnostic(r.error.message, "expression", "x = (1,\n  2 +)\n", r.error.span),
            "error: unexpected ')'\n --> expression:2:6\n  |\n2 |   2 +)\n  |      ^\n  |\n");
}

}  // namespace
}  // namespace starlark::syntax

// Scanner tests: the layout tokens (NEWLINE, INDENT, OUTDENT) that the
// indentation rules derive from line structure, as a compact token string.
#include "starlark/syntax/scanner.h"

#include <gtest/gtest.h>

#include <string>

namespace starlark::syntax {
namespace {

// Tokens as text: names and punctuation as written, layout as NL/IN/OUT.
std::string tokens(std::string_view source) {
  Scanner scanner(source);
  Token t;
  std::string out;
  // After 1000 tokens the guard stops a scanner that never reaches EOF, and the result then ends
  // in "...".
  for (int guard = 0; guard < 1000; ++guard) {
    scanner.next(t);
    if (!out.empty()) out += ' ';
    switch (t.kind) {
      case Tok::Eof:
        // A failed scanner ends in EOF, so its error message takes the place of EOF.
        return scanner.failed() ? out + "ERROR " + scanner.error().message : out + "EOF";
      case Tok::Newline:
        out += "NL";
        break;
      case Tok::Indent:
        out += "IN";
        break;
      case Tok::Outdent:
        out += "OUT";
        break;
      default:
        // Names, literals and punctuation are shown by their raw source text.
        out += t.raw;
    }
  }
  return out + "...";
}

TEST(Scanner, Layout) {
  struct Case {
    const char* source;
    const char* tokens;
  };
  // Each case pairs a source with its expected token string, covering blank lines, comments,
  // brackets, backslash joins, CRLF line ends and indentation errors.
  const Case cases[] = {
      {"", "EOF"},
      {"\n\n  \n# c\n", "EOF"},
      {"x", "x NL EOF"},
      {"x\n", "x NL EOF"},
      {"x # c\ny", "x NL y NL EOF"},
      {"if a:\n  b\nc", "if a : NL IN b NL OUT c NL EOF"},
      {"if a:\n  b", "if a : NL IN b NL OUT EOF"},
      {"if a:\n  if b:\n    c\nd", "if a : NL IN if b : NL IN c NL OUT OUT d NL EOF"},
      {"if a:\n    b\n\n  # c\n\n    d\n", "if a : NL IN b NL d NL OUT EOF"},
      {"f(a,\n     b)\nc", "f ( a , b ) NL c NL EOF"},
      {"[\n  1,\n]\n", "[ 1 , ] NL EOF"},
      {"x = 1 + \\\n  2", "x = 1 + 2 NL EOF"},
      {"x = 1 + \\\r\n  2", "x = 1 + 2 NL EOF"},
      {"a\r\n  b\r\n", "a NL IN b NL OUT EOF"},
      {"a;b", "a ; b NL EOF"},
      {"x=y==z!=w<=v>=u<<=t>>=s//=r**q->p",
       "x = y == z != w <= v >= u <<= t >>= s //= r ** q -> p NL EOF"},
      {"a.b .5 1.", "a . b .5 1. NL EOF"},
      {"if a:\n  b\n c",
       "if a : NL IN b NL ERROR unindent does not match any outer indentation level"},
      {"if a:\n \tb", "if a : NL ERROR tab characters are not allowed in indentation"},
      {"a \t b", "a b NL EOF"},  // tabs between tokens are plain white space
      {"(\n", "( EOF"},
  };
  // Streaming the source into the failure message identifies which case failed.
  for (const Case& c : cases) EXPECT_EQ(tokens(c.source), c.tokens) << c.source;
}

TEST(Scanner, Positions) {
  // The name on the second line is two code points of two bytes each, so columns and byte offsets
  // differ.
  Scanner scanner("a\n  \xce\xbb\xce\xbb = 'x\ny'");
  Token t;
  scanner.next(t);  // a
  scanner.next(t);  // NL
  scanner.next(t);  // IN
  scanner.next(t);
  EXPECT_EQ(t.raw, "\xce\xbb\xce\xbb");
  EXPECT_EQ(t.span.start.line, 2u);
  // Two spaces of indentation put the name at column 3; its end at column 5 counts two code
  // points, while offset 4 counts bytes (a, newline and two spaces).
  EXPECT_EQ(t.span.start.col, 3u);
  EXPECT_EQ(t.span.end.col, 5u);
  EXPECT_EQ(t.span.start.offset, 4u);
  scanner.next(t);  // =
  // After the name and one space, = sits at column 6.
  EXPECT_EQ(t.span.start.col, 6u);
  scanner.next(t);
  EXPECT_TRUE(scanner.failed());
  EXPECT_EQ(scanner.error().message, "unterminated string literal");
  // The unterminated literal's error span starts at its opening quote, column 8.
  EXPECT_EQ(scanner.error().span.start.col, 8u);
}

}  // namespace
}  // namespace starlark::syntax

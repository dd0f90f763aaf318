// Parser: tree shapes as compact dumps, syntax errors with their positions,
// and the nesting bounds.
#include "jmespath/parser.h"

#include <gtest/gtest.h>

#include "jmespath/error.h"

namespace jmespath {
namespace {

// Returns the compact dump of the parsed tree, or on a parse Error returns "!" plus its reason
// plus " @" plus its byte offset; for example "a." gives "!Unexpected end of expression @2". The
// EXPECT_FALSE makes a runtime error raised during parsing fail the test.
std::string parsed(const std::string& text) {
  try {
    return dump(*parse(text).root);
  } catch (const Error& e) {
    EXPECT_FALSE(e.is_runtime());
    return "!" + e.reason() + " @" + std::to_string(e.position());
  }
}

// Each pair is source text and its expected dump. Bare "*" and "[::-1]" show that an expression
// with no left side is built on (identity), and that a projection gets (identity) as its right
// side when nothing follows.
TEST(Parser, TreeShapes) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.b.c", "(sub (field a) (field b) (field c))"},
      {"a[0][-1]", "(sub (field a) (index 0) (index -1))"},
      {"a[1:2].b", "(project (sub (field a) (slice 1:2:)) (field b))"},
      {"[::-1]", "(project (sub (identity) (slice ::-1)) (identity))"},
      {"a[*].b[*].c", "(project (field a) (project (field b) (field c)))"},
      {"a.*.b", "(values (field a) (field b))"},
      {"*", "(values (identity) (identity))"},
      {"a[].b", "(project (flatten (field a)) (field b))"},
      {"a[?b > `1`].c", "(filter (field a) (field c) (cmp '>' (field b) (literal 1)))"},
      {"a || b && !c", "(or (field a) (and (field b) (not (field c))))"},
      {"a | b.c", "(pipe (field a) (sub (field b) (field c)))"},
      {"a[*].b | [0]", "(pipe (project (field a) (field b)) (sub (identity) (index 0)))"},
      {"a.[b, c]", "(sub (field a) (list (field b) (field c)))"},
      {"{x: a, \"y z\": `\"q\"`}", "(hash x=(field a) y z=(literal \"q\"))"},
      {"sort_by(@, &a.b)", "(call sort_by (current) (expref (sub (field a) (field b))))"},
      {"(a || b).c", "(sub (or (field a) (field b)) (field c))"},
      {"'it\\'s'", "(literal \"it's\")"},
  };
  // Streaming `text` names the failing input in the test output.
  for (const auto& [text, tree] : cases) EXPECT_EQ(parsed(text), tree) << text;
}

// Offsets are zero-based bytes: in "a b" the second identifier starts at 2, and in "f(a,)" the
// stray ')' is at 4.
TEST(Parser, SyntaxErrorsPointAtTheOffendingToken) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.", "!Unexpected end of expression @2"},
      {"a b", "!Unexpected token identifier @2"},
      {"foo[a]", "!Unexpected token identifier @4"},
      {"\"f\"(1)", "!A quoted identifier cannot name a function @0"},
      {"a[1:2:3:4]", "!Unexpected token ':' @7"},
      {"`[1,`", "!Invalid JSON literal @4"},
      {"a = b", "!Unexpected character = @2"},
      {"'abc", "!Unterminated raw string @0"},
      {"\"\\q\"", "!Invalid escape sequence @1"},
      {"f(a,)", "!Unexpected token ')' @4"},
      {"{a: b,}", "!Unexpected token '}' @6"},
  };
  for (const auto& [text, error] : cases) EXPECT_EQ(parsed(text), error) << text;
}

// The parentheses case fails at offset 256, far before the end of the 100000-byte input, so
// nesting is cut off early. The other cases compare only the first 30 characters, which is exactly
// "!Expression nested too deeply " with its trailing space, so their offsets are not checked.
TEST(Parser, NestingIsBounded) {
  std::string parens(100000, '(');
  EXPECT_EQ(parsed(parens + "a"), "!Expression nested too deeply @256");

  std::string projections = "a";
  for (int i = 0; i < 1000; ++i) projections += "[*].a";
  EXPECT_EQ(parsed(projections).substr(0, 30), "!Expression nested too deeply ");

  std::string ors = "a";
  for (int i = 0; i < 1000; ++i) ors += " || a";
  EXPECT_EQ(parsed(ors).substr(0, 30), "!Expression nested too deeply ");

  std::string nots(100000, '!');
  EXPECT_EQ(parsed(nots + "a").substr(0, 30), "!Expression nested too deeply ");

  // Nesting inside a JSON literal hits the same bound as nesting in the expression itself.
  std::string literal = "`" + std::string(100000, '[') + "`";
  EXPECT_EQ(parsed(literal).substr(0, 30), "!Expression nested too deeply ");
}

// Each ".a[0]" adds a field and an index, so 1 + 2 * 10000 = 20001 children hang from one
// Subexpression of height 2. Because the chain is flattened rather than nested, long paths never
// trip the depth bound.
TEST(Parser, LongPathsStayFlat) {
  std::string path = "a";
  for (int i = 0; i < 10000; ++i) path += ".a[0]";
  Tree parsed_tree = parse(path);
  const Node* tree = parsed_tree.root;
  EXPECT_EQ(tree->type, NodeType::Subexpression);
  EXPECT_EQ(tree->children.size(), 20001u);
  EXPECT_EQ(tree->height, 2);
}

}  // namespace
}  // namespace jmespath

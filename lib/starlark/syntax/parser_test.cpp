// Parser tests: source text against the compact dump of its tree, and invalid
// source against the exact error and its position.
#include "starlark/syntax/parser.h"

#include <gtest/gtest.h>

#include <string>

#include "starlark/syntax/ast_dump.h"

namespace starlark::syntax {
namespace {

// Pairs one source text with the expected compact tree dump of the whole module.
struct DumpCase {
  const char* source;
  const char* dump;
};

// Parses under the kit dialect unless another is given. A failure comes back as "ERROR " plus the
// message, so success and error cases compare against one string.
std::string parse_dump(const std::string& source, const Dialect& dialect = Dialect::kit()) {
  ParseResult r = parse_module(source, "test.star", dialect);
  if (!r.module) return "ERROR " + r.error.message;
  return dump_module(*r.module);
}

// Each source is a module holding a single expression statement. The dump is a prefix form, e.g.
// "a - b - c" gives "(- (- a b) c)", showing left association.
const DumpCase kExpressions[] = {
    // Precedence, lowest to highest, and associativity.
    {"a or b and c", "(or a (and b c))"},
    {"a and b or c", "(or (and a b) c)"},
    {"not a == b", "(not (== a b))"},
    {"not a and not b", "(and (not a) (not b))"},
    {"not not a", "(not (not a))"},
    {"a == b | c", "(== a (| b c))"},
    {"a | b ^ c & d", "(| a (^ b (& c d)))"},
    {"a & b << c", "(& a (<< b c))"},
    {"a << b + c >> d", "(>> (<< a (+ b c)) d)"},
    {"a - b - c", "(- (- a b) c)"},
    {"a + b * c", "(+ a (* b c))"},
    {"a * b / c // d % e", "(% (// (/ (* a b) c) d) e)"},
    {"-a * b", "(* (- a) b)"},
    {"- - +~a", "(- (- (+ (~ a))))"},
    {"-a.b", "(- (. a b))"},
    {"a in b", "(in a b)"},
    {"a not in b", "(not in a b)"},
    {"a != b", "(!= a b)"},
    {"a <= b", "(<= a b)"},
    {"a >= b", "(>= a b)"},
    {"(a < b) < c", "(< (< a b) c)"},
    {"a < b and b < c", "(and (< a b) (< b c))"},
    // Conditional expressions and lambda.
    {"a if b else c", "(if b a c)"},
    {"a if b else c if d else e", "(if b a (if d c e))"},
    {"(a if b else c) if d else e", "(if d (if b a c) e)"},
    {"a if b else lambda: c if d else e", "(if b a (lambda () (if d c e)))"},
    {"lambda: 0", "(lambda () 0)"},
    {"lambda x, y=1, *a, z, **k: x", "(lambda (x y=1 *a z **k) x)"},
    {"lambda *, k: k", "(lambda (* k) k)"},
    {"lambda x: lambda y: x + y", "(lambda (x) (lambda (y) (+ x y)))"},
    // Primaries and suffixes.
    {"f()", "(call f)"},
    {"f(a, b,)", "(call f a b)"},
    {"f(a, k=1, *xs, **kw)", "(call f a (= k 1) (* xs) (** kw))"},
    {"f(a, *xs)", "(call f a (* xs))"},
    {"f(k = 1)(2).m[0]", "(index (. (call (call f (= k 1)) 2) m) 0)"},
    {"x[1, 2]", "(index x (tuple 1 2))"},
    {"x[:]", "(slice x _ _ _)"},
    {"x[1:]", "(slice x 1 _ _)"},
    {"x[:2]", "(slice x _ 2 _)"},
    {"x[::-1]", "(slice x _ _ (- 1))"},
    {"x[1:2:3]", "(slice x 1 2 3)"},
    {"x[a:b:]", "(slice x a b _)"},
    // Bracketed forms.
    {"()", "(tuple)"},
    {"(1)", "1"},
    {"(1,)", "(tuple 1)"},
    {"(1, 2,)", "(tuple 1 2)"},
    {"[]", "[]"},
    {"[1, [2], 3,]", "[1 [2] 3]"},
    {"{}", "(dict)"},
    {"{1: 2, 'a': b,}", "(dict (1 2) (\"a\" b))"},
    {"[x for x in y]", "(listcomp x (for x y))"},
    {"[x for x in y if x if not x]", "(listcomp x (for x y) (if x) (if (not x)))"},
    {"[(x, y) for x in a if x for y in b if y > x]",
     "(listcomp (tuple x y) (for x a) (if x) (for y b) (if (> y x)))"},
    {"[x*y for (x, y), z in w]", "(listcomp (* x y) (for (tuple (tuple x y) z) w))"},
    {"[a for a, in b]", "(listcomp a (for (tuple a) b))"},
    {"[a if b else c for a in d]", "(listcomp (if b a c) (for a d))"},
    {"[x for x in (1, 2)]", "(listcomp x (for x (tuple 1 2)))"},
    {"{k: v for k, v in d.items() if v}",
     "(dictcomp k v (for (tuple k v) (call (. d items))) (if v))"},
    {"[x for x in y or z]", "(listcomp x (for x (or y z)))"},
    // Multi-line brackets ignore layout.
    {"f(\n  a,\n    b\n)", "(call f a b)"},
    {"[\n1,\n\n 2 # two\n]", "[1 2]"},
};

// The int64 maximum, 9223372036854775807, stays a plain int, while one more becomes "(bigint base
// digits)". A negative literal is unary minus applied to the positive value. Float results print
// in shortest form, and underflow gives 0.
const DumpCase kLiterals[] = {
    {"0", "0"},
    {"123", "123"},
    {"0x7f", "127"},
    {"0XFF", "255"},
    {"0o755", "493"},
    {"0O17", "15"},
    {"0b101", "5"},
    {"0B11", "3"},
    {"9223372036854775807", "9223372036854775807"},
    {"9223372036854775808", "(bigint 10 9223372036854775808)"},
    {"0xffffffffffffffffff", "(bigint 16 ffffffffffffffffff)"},
    {"-9223372036854775808", "(- (bigint 10 9223372036854775808))"},
    {"0.0", "(float 0)"},
    {"0.", "(float 0)"},
    {".5", "(float 0.5)"},
    {"1e10", "(float 1e+10)"},
    {"1e+10", "(float 1e+10)"},
    {"1.5e-3", "(float 0.0015)"},
    {"1E3", "(float 1000)"},
    {"007.5", "(float 7.5)"},
    {"0e0", "(float 0)"},
    {"1e-400", "(float 0)"},
    {"4.9e-324", "(float 5e-324)"},
    {"1.7976931348623157e308", "(float 1.7976931348623157e+308)"},
    {"0.00001e-320", "(float 0)"},
    {"0e999999999999", "(float 0)"},
    {"'abc'", "\"abc\""},
    {"\"it's\"", "\"it's\""},
    {"'say \"hi\"'", "\"say \\\"hi\\\"\""},
    {R"("\a\b\f\n\r\t\v\\\'\"")", R"("\x07\x08\x0c\n\x0d\t\x0b\\'\"")"},
    {R"('\0\12\101-\132\119')", R"("\x00\nA-Z\t9")"},
    {R"('\x00\x0A\x41-\x5a')", R"("\x00\nA-Z")"},
    {R"('\u0041\u0414\u754c\U0001F600')", "\"A\xd0\x94\xe7\x95\x8c\xf0\x9f\x98\x80\""},
    {"'abc\\\ndef'", "\"abcdef\""},
    {"'''a\nb'c\"\"d'''", "\"a\\nb'c\\\"\\\"d\""},
    {"\"\"\"x\r\ny\"\"\"", "\"x\\ny\""},
    {"'''a''' + \"\"\"\"q\\\"\"\"\"", "(+ \"a\" \"\\\"q\\\"\")"},
    {R"(r'a\nb')", R"("a\\nb")"},
    {"r'a\\\nb'", "\"a\\\\\\nb\""},
    {R"(r'\'')", R"("\\'")"},
    {R"(r"\\")", R"("\\\\")"},
    {"r'''\\d+'''", R"("\\d+")"},
    {"'\xce\xbb'", "\"\xce\xbb\""},
    // Octal and \x escapes denote code points; octal takes at most three digits.
    {R"('\xe9\351\xE9')", "\"\xc3\xa9\xc3\xa9\xc3\xa9\""},
    {R"('\x80\xff\0')", "\"\xc2\x80\xc3\xbf\\x00\""},
    {R"('\400\777\1234')", "\"\xc4\x80\xc7\xbfS4\""},
    {R"('\u00e9' + "\U0001F63F")", "(+ \"\xc3\xa9\" \"\xf0\x9f\x98\xbf\")"},
    {R"(r'\xe9\351')", R"("\\xe9\\351")"},
    {"\xce\xbb\xce\xb1 = \xe5\x80\xbc_1", "(= \xce\xbb\xce\xb1 \xe5\x80\xbc_1)"},
    {"_x0", "_x0"},
};

// Multiple statements dump one per line, and empty or comment-only source dumps as an empty
// string. Failures appear as "ERROR ..." entries, e.g. the chained assignment.
const DumpCase kStatements[] = {
    {"", ""},
    {"# only a comment\n\n   \n", ""},
    {"pass", "(pass)"},
    {"x = 1", "(= x 1)"},
    {"x = 1,", "(= x (tuple 1))"},
    {"a, b = b, a", "(= (tuple a b) (tuple b a))"},
    {"(a, b) = [c, d] = 1", "ERROR unexpected '=', expected newline"},
    {"[a, (b, c)] = x", "(= [a (tuple b c)] x)"},
    {"[] = ()", "(= [] (tuple))"},
    {"a[i] = v; m.f = ''", "(= (index a i) v)\n(= (. m f) \"\")"},
    {"x += 1", "(+= x 1)"},
    {"x -= 1\nx *= 1\nx /= 1\nx //= 1\nx %= 1",
     "(-= x 1)\n(*= x 1)\n(/= x 1)\n(//= x 1)\n(%= x 1)"},
    {"x &= 1\nx |= 1\nx ^= 1\nx <<= 1\nx >>= 1",
     "(&= x 1)\n(|= x 1)\n(^= x 1)\n(<<= x 1)\n(>>= x 1)"},
    {"a[f()] *= 2", "(*= (index a (call f)) 2)"},
    {"x.y += 'z'", "(+= (. x y) \"z\")"},
    {"a; b;", "a\nb"},
    {"f(x)\n\n\ng(y)\n", "(call f x)\n(call g y)"},
    {"x = 1 + \\\n    2", "(= x (+ 1 2))"},
    {"x = 1\r\ny = 2\r\n", "(= x 1)\n(= y 2)"},
    {"if a:\n  b\nelif c:\n  d\nelse:\n  e", "(if a (then b) (else (elif c (then d) (else e))))"},
    {"if a: b; c", "(if a (then b c))"},
    {"if a:\n    if b:\n        c\n    d\ne", "(if a (then (if b (then c)) d))\ne"},
    {"if a:\n  b\n\n  # comment\n      # odd comment\n  c\n", "(if a (then b c))"},
    {"for x in y:\n  pass", "(for x y (do (pass)))"},
    {"for x, y in 1, 2:\n  pass", "(for (tuple x y) (tuple 1 2) (do (pass)))"},
    {"for (a, b) in c: break", "(for (tuple a b) c (do (break)))"},
    {"for x in y:\n  for z in x:\n    continue\n  break",
     "(for x y (do (for z x (do (continue))) (break)))"},
    {"def f(): pass", "(def f () (pass))"},
    {"def f(a, b, c=1, *args, **kwargs):\n  return a",
     "(def f (a b c=1 *args **kwargs) (return a))"},
    {"def f(**kwargs): pass", "(def f (**kwargs) (pass))"},
    {"def f(a, b, c=1, *, d=1): pass", "(def f (a b c=1 * d=1) (pass))"},
    {"def f(a, *args, b=2, c): pass", "(def f (a *args b=2 c) (pass))"},
    {"def f(a,): pass", "(def f (a) (pass))"},
    {"def f(x: int, y: list[str] = [], *a: int, **k: dict) -> bool:\n  return",
     "(def f (x:int y:(index list str)=[] *a:int **k:dict) -> bool (return))"},
    {"def f():\n  return 1, 2", "(def f () (return (tuple 1 2)))"},
    {"def f():\n  def g():\n    return lambda: 1\n  return g",
     "(def f () (def g () (return (lambda () 1))) (return g))"},
    {"def f():\n  for x in y:\n    f = lambda: x\n    break",
     "(def f () (for x y (do (= f (lambda () x)) (break))))"},
    {"load('m.star', 'a')", "(load \"m.star\" (a \"a\"))"},
    {"load(\"m\", \"a\", b2 = \"b\", \"c\",)", "(load \"m\" (a \"a\") (b2 \"b\") (c \"c\"))"},
    {"x = 1\nx", "(= x 1)\nx"},
    {"if\"a\": pass", "(if \"a\" (then (pass)))"},
};

TEST(Parser, Expressions) {
  // Streaming the source names the failing entry, since one test loops over the whole table.
  for (const DumpCase& c : kExpressions) EXPECT_EQ(parse_dump(c.source), c.dump) << c.source;
}

TEST(Parser, Literals) {
  for (const DumpCase& c : kLiterals) EXPECT_EQ(parse_dump(c.source), c.dump) << c.source;
}

TEST(Parser, Statements) {
  for (const DumpCase& c : kStatements) EXPECT_EQ(parse_dump(c.source), c.dump) << c.source;
}

// line and col are the 1-based start of the reported error span.
struct ErrorCase {
  const char* source;
  const char* message;
  uint32_t line;
  uint32_t col;
};

// Positions point at the offending token, or at the backslash for escape errors: "'\\q'" reports
// column 2.
const ErrorCase kErrors[] = {
    // Lexical errors.
    {"x = $", "unexpected character '$'", 1, 5},
    {"x = 1 ! 2", "unexpected character '!'", 1, 7},
    {"'abc", "unterminated string literal", 1, 1},
    {"'ab\nc'", "unterminated string literal", 1, 1},
    {"'''abc''", "unterminated string literal", 1, 1},
    {"x = \"a\\", "unterminated string literal", 1, 7},
    {"'\\q'", "invalid escape sequence \\q", 1, 2},
    {"'\\x4'", "truncated escape sequence \\x4", 1, 2},
    {"'\\u12'", "truncated escape sequence \\u12", 1, 2},
    {"'\\x0'", "truncated escape sequence \\x0", 1, 2},
    {"'\\xg'", "truncated escape sequence \\x", 1, 2},
    {"'\\ud800'", "escape sequence \\ud800 denotes a surrogate (U+D800 to U+DFFF), not a character",
     1, 2},
    {"'a\\uDFFF'",
     "escape sequence \\uDFFF denotes a surrogate (U+D800 to U+DFFF), not a character", 1, 3},
    {"'\\U0000d800'",
     "escape sequence \\U0000d800 denotes a surrogate (U+D800 to U+DFFF), not a character", 1, 2},
    {"'\\U00110000'", "escape sequence \\U00110000 is out of range", 1, 2},
    {"'\\UFFFFFFFF'", "escape sequence \\UFFFFFFFF is out of range", 1, 2},
    {"x = 012", "invalid int literal: 012 (use the 0o prefix for octal)", 1, 5},
    {"x = 00", "invalid int literal: 00 (use the 0o prefix for octal)", 1, 5},
    {"0x", "invalid int literal: 0x", 1, 1},
    {"0o8", "invalid int literal: 0o8", 1, 1},
    {"0b102", "invalid int literal: 0b102", 1, 1},
    {"123abc", "invalid int literal: 123abc", 1, 1},
    {"1e", "invalid float literal: 1e", 1, 1},
    {"1.5x", "invalid float literal: 1.5x", 1, 1},
    {"1e400", "float literal is too large: 1e400", 1, 1},
    {"1.8e308", "float literal is too large: 1.8e308", 1, 1},
    {"100000000000000000000e300", "float literal is too large: 100000000000000000000e300", 1, 1},
    {"x = f'{a}'", "f-strings are not allowed", 1, 5},
    {"rf'a'", "f-strings are not allowed", 1, 1},
    {"F\"a\"", "f-strings are not allowed", 1, 1},
    {"x = b'a'", "bytes literals are not supported", 1, 5},
    {"rb'a'", "bytes literals are not supported", 1, 1},
    {"bR\"\"\"a\"\"\"", "bytes literals are not supported", 1, 1},
    {"B'\\xff'", "bytes literals are not supported", 1, 1},
    {"b = 1\nb'a'", "bytes literals are not supported", 2, 1},
    {"R'a'", "unexpected string literal, expected newline", 1, 2},
    {"class = 1", "keyword 'class' is reserved", 1, 1},
    {"x.import", "keyword 'import' is reserved", 1, 3},
    {"x = 'a' \xff", "invalid UTF-8 in source text", 1, 9},
    // Layout.
    {"  x = 1", "unexpected indentation", 1, 3},
    {"if x:\n\ty = 1", "tab characters are not allowed in indentation", 2, 1},
    {"if x:\n    a\n  b", "unindent does not match any outer indentation level", 3, 1},
    {"if x:\ny", "unexpected identifier 'y', expected indentation", 2, 1},
    {"if x:", "unexpected end of file, expected indentation", 1, 6},
    {"x = (1,\n", "unexpected end of file", 2, 1},
    {"x = 1 y = 2", "unexpected identifier 'y', expected newline", 1, 7},
    {"x = 1\n  y = 2", "unexpected indentation", 2, 3},
    // Expressions.
    {"a < b < c", "comparison operators are not associative; use parentheses", 1, 7},
    {"a == b in c", "comparison operators are not associative; use parentheses", 1, 8},
    {"a not b", "unexpected identifier 'b', expected 'in'", 1, 7},
    {"a == not b", "unexpected 'not'", 1, 6},
    {"2 ** 3", "unexpected '**', expected newline", 1, 3},
    {"[x for x in 1, 2]", "unexpected ',', expected ']'", 1, 14},
    {"[x for x in lambda: 0]", "unexpected 'lambda'", 1, 13},
    {"[x for x in a if b else c]", "unexpected 'else', expected ']'", 1, 20},
    {"(x for x in y)", "unexpected 'for', expected ')'", 1, 4},
    {"{1, 2}", "unexpected ',', expected ':'", 1, 3},
    {"{1: 2 for x in y, 3: 4}", "unexpected ',', expected '}'", 1, 17},
    {"'a' 'b'", "unexpected string literal, expected newline", 1, 5},
    {"x.1", "unexpected float literal, expected newline", 1, 2},
    {"f(x=1, y)", "invalid argument list: positional argument may not follow named", 1, 8},
    {"f(*a, b)", "invalid argument list: positional argument may not follow *args or **kwargs", 1,
     7},
    {"f(*a, k=1)", "invalid argument list: keyword argument may not follow *args or **kwargs", 1,
     7},
    {"f(*a, *b)", "invalid argument list: multiple *args", 1, 7},
    {"f(**a, *b)", "invalid argument list: *args may not follow **kwargs", 1, 8},
    {"f(**a, **b)", "invalid argument list: multiple **kwargs", 1, 8},
    {"f(a=1, a=2)", "duplicate keyword argument: a", 1, 8},
    {"f(1=2)", "unexpected '=', expected ')'", 1, 4},
    {"lambda x: int: x", "unexpected ':', expected newline", 1, 14},
    // Statements.
    {"a = b = 1", "unexpected '=', expected newline", 1, 7},
    {"f() = 1", "invalid assignment target", 1, 1},
    {"x[1:2] = 1", "invalid assignment target", 1, 1},
    {"x[1, 2] = 1", "left-hand-side of assignment must take the form `a`, `a.b` or `a[b]`", 1, 1},
    {"x[1, 2] += 1", "left-hand-side of assignment must take the form `a`, `a.b` or `a[b]`", 1, 1},
    {"a, 1 = x", "invalid assignment target", 1, 4},
    {"a + b = 1", "invalid assignment target", 1, 1},
    {"(a, b) += 1", "invalid target for augmented assignment", 1, 1},
    {"[a] += 1", "invalid target for augmented assignment", 1, 1},
    {"for f() in x: pass", "invalid assignment target", 1, 5},
    {"[1 for 2 in x]", "invalid assignment target", 1, 8},
    {"return 1", "return statement not within a function", 1, 1},
    {"break", "break not in a loop", 1, 1},
    {"def f():\n  continue", "continue not in a loop", 2, 3},
    {"for x in y:\n  def f():\n    break", "break not in a loop", 3, 5},
    {"def f():\n  load('m', 'x')", "load statement not at top level", 2, 3},
    {"if x:\n  load('m', 'x')", "load statement not at top level", 2, 3},
    {"load('m')", "load statement needs a module and at least one name", 1, 1},
    {"load(m, 'x')", "unexpected identifier 'm', expected module name string", 1, 6},
    {"load('m', '_x')", "load: invalid name to import: _x", 1, 11},
    {"load('m', 'a b')", "load: invalid name to import: a b", 1, 11},
    {"load('m', x = y)", "unexpected identifier 'y', expected name string", 1, 15},
    {"x = load", "unexpected 'load'", 1, 5},
    {"def f(a=1, b): pass", "invalid parameter list: required parameter may not follow optional", 1,
     12},
    {"def f(a, a): pass", "duplicate parameter: a", 1, 10},
    {"def f(*a, *b): pass", "invalid parameter list: multiple * parameters", 1, 11},
    {"def f(*, *a): pass",
     "invalid parameter list: bare * must be followed by keyword-only "
     "parameters",
     1, 7},
    {"def f(*, **k): pass",
     "invalid parameter list: bare * must be followed by keyword-only "
     "parameters",
     1, 7},
    {"def f(**k, a): pass", "invalid parameter list: parameter may not follow **kwargs", 1, 12},
    {"def f(**k, **j): pass", "invalid parameter list: parameter may not follow **kwargs", 1, 12},
    {"def f(a, /, b): pass", "positional-only parameters are not allowed in this dialect", 1, 10},
    {"def f(1): pass", "unexpected int literal, expected parameter name", 1, 7},
    {"def (): pass", "unexpected '(', expected function name", 1, 5},
    {"def f() pass", "unexpected 'pass', expected ':'", 1, 9},
    {"if x: pass\nelse pass", "unexpected 'pass', expected ':'", 2, 6},
    {"else: pass", "unexpected 'else'", 1, 1},
    {"for x y: pass", "unexpected identifier 'y', expected 'in'", 1, 7},
};

TEST(Parser, Errors) {
  // ASSERT stops the loop at the first source that unexpectedly parses, since its error fields
  // would be meaningless.
  for (const ErrorCase& c : kErrors) {
    ParseResult r = parse_module(c.source, "test.star", Dialect::kit());
    ASSERT_EQ(r.module, nullptr) << c.source;
    EXPECT_EQ(r.error.message, c.message) << c.source;
    EXPECT_EQ(r.error.span.start.line, c.line) << c.source;
    EXPECT_EQ(r.error.span.start.col, c.col) << c.source;
  }
}

// The kit's dialect against the plain language: each construct parses under
// one and fails under the other with a clear message.
TEST(Parser, DialectSwitches) {
  // configure turns one switch off on a copy of the kit dialect.
  struct Case {
    const char* source;
    void (*configure)(Dialect&);
    const char* message;
  };
  const Case cases[] = {
      {"def f(): pass", [](Dialect& d) { d.enable_def = false; },
       "def statements are not allowed in this dialect"},
      {"f = lambda: 1", [](Dialect& d) { d.enable_lambda = false; },
       "lambda expressions are not allowed in this dialect"},
      {"load('m', 'x')", [](Dialect& d) { d.enable_load = false; },
       "load statements are not allowed in this dialect"},
      {"def f(*, a): pass", [](Dialect& d) { d.enable_keyword_only = false; },
       "keyword-only parameters are not allowed in this dialect"},
      {"def f(a: int): pass", [](Dialect& d) { d.enable_types = false; },
       "type annotations are not allowed in this dialect"},
      {"def f() -> int: pass", [](Dialect& d) { d.enable_types = false; },
       "type annotations are not allowed in this dialect"},
      {"if x: pass", [](Dialect& d) { d.enable_top_level_stmt = false; },
       "if statement not within a function"},
      {"for x in y: pass", [](Dialect& d) { d.enable_top_level_stmt = false; },
       "for statement not within a function"},
  };
  for (const Case& c : cases) {
    // rfind with start 0 only matches a prefix, so this checks that the source parses without
    // "ERROR" under the unmodified kit dialect.
    EXPECT_EQ(parse_dump(c.source).rfind("ERROR", 0), std::string::npos) << c.source;
    Dialect d = Dialect::kit();
    c.configure(d);
    // The same source must then fail with exactly the dialect's message.
    EXPECT_EQ(parse_dump(c.source, d), std::string("ERROR ") + c.message) << c.source;
  }
  // Positional-only parameters are off in the kit dialect, and the "def f(a, /, b)" error case
  // depends on that.
  Dialect with_slash = Dialect::kit();
  with_slash.enable_positional_only = true;
  ParseResult r = parse_module("def f(a, b, /, c, *, d): pass", "t", with_slash);
  ASSERT_TRUE(r.module);
  const Function* fn = r.module->stmts[0]->as<DefStmt>()->fn;
  // In "def f(a, b, /, c, *, d)" a and b are positional-only; num_positional is 3 because it also
  // counts c, and d is the one keyword-only parameter.
  EXPECT_EQ(fn->num_positional_only, 2u);
  EXPECT_EQ(fn->num_positional, 3u);
  EXPECT_EQ(fn->num_keyword_only, 1u);
  // A '/' with nothing before it, or after the keyword-only marker, is rejected as misplaced.
  EXPECT_EQ(parse_dump("def f(/, a): pass", with_slash),
            "ERROR invalid parameter list: misplaced /");
  EXPECT_EQ(parse_dump("def f(*, a, /): pass", with_slash),
            "ERROR invalid parameter list: misplaced /");
}

TEST(Parser, ParameterCounts) {
  ParseResult r = parse_module("def f(a, b=1, *args, c, d=2, **kw): pass", "t", Dialect::kit());
  ASSERT_TRUE(r.module);
  const Function* fn = r.module->stmts[0]->as<DefStmt>()->fn;
  // a and b are positional; c and d come after *args, so both are keyword-only even though only d
  // has a default.
  EXPECT_EQ(fn->num_positional, 2u);
  EXPECT_EQ(fn->num_keyword_only, 2u);
  EXPECT_TRUE(fn->has_args);
  EXPECT_TRUE(fn->has_kwargs);
  EXPECT_FALSE(fn->params[1].keyword_only);
  EXPECT_TRUE(fn->params[3].keyword_only);
}

TEST(Parser, Spans) {
  ParseResult r = parse_module("x = 1\nif x:\n  y = f(\xce\xbb, 22)\n", "t", Dialect::kit());
  ASSERT_TRUE(r.module);
  const Stmt* assign = r.module->stmts[1]->as<IfStmt>()->then_body[0];
  const Expr* call = assign->as<AssignStmt>()->value;
  EXPECT_EQ(call->span.start.line, 3u);
  EXPECT_EQ(call->span.start.col, 7u);
  EXPECT_EQ(call->span.end.col, 15u);  // columns count code points
  // The two-byte λ puts ')' at byte 26 rather than 25, so the exclusive end offset is 27 while the
  // column stays 15.
  EXPECT_EQ(call->span.end.offset, 27u);
  const Expr* arg = call->as<CallExpr>()->args[1].value;
  // "22" spans columns 12 and 13, and its end column 14 is exclusive.
  EXPECT_EQ(arg->span.start.col, 12u);
  EXPECT_EQ(arg->span.end.col, 14u);
}

// Nesting far beyond any real program ends in an error, never a crash.
TEST(Parser, DeepNestingFails) {
  // Each source nests one construct far past the limit: brackets, unary operators, lambdas, long
  // binary chains, call and index suffixes, indented ifs, conditionals and comprehension clauses.
  const std::string deep[] = {
      std::string(100000, '('),
      std::string(100000, '['),
      std::string(100000, '{'),
      std::string(100000, '-') + "x",
      "x = " + std::string(50000, '~') + "1",
      [] {
        std::string s;
        // Builds 20000 nested lambdas ending in 0.
        for (int i = 0; i < 20000; ++i) s += "lambda: ";
        return s + "0";
      }(),
      [] {
        std::string s = "x = 1";
        for (int i = 0; i < 100000; ++i) s += " + 1";
        return s;
      }(),
      "x = f" +
          [] {
            std::string s;
            for (int i = 0; i < 100000; ++i) s += "()";
            return s;
          }(),
      "x = a" +
          [] {
            std::string s;
            for (int i = 0; i < 100000; ++i) s += ".b[0]";
            return s;
          }(),
      [] {
        std::string s;
        // Line i indents by i spaces, so the 5000 ifs nest one block each; every block passes
        // through enter in parse_suite.
        for (int i = 0; i < 5000; ++i) s += std::string(i, ' ') + "if x:\n";
        return s + std::string(5000, ' ') + "pass\n";
      }(),
      [] {
        std::string s;
        for (int i = 0; i < 50000; ++i) s += "not ";
        return s + "x";
      }(),
      [] {
        std::string s = "x = 1";
        for (int i = 0; i < 50000; ++i) s += " if c else 1";
        return s;
      }(),
      [] {
        std::string s = "[x";
        for (int i = 0; i < 100000; ++i) s += " for x in y";
        return s + "]";
      }(),
      [] {
        std::string s = "{x: 1";
        for (int i = 0; i < 100000; ++i) s += " for x in y if x";
        return s + "}";
      }(),
  };
  // Each one must fail with the nesting message rather than a crash or another error; only the
  // first 40 characters are printed.
  for (const std::string& source : deep) {
    ParseResult r = parse_module(source, "t", Dialect::kit());
    ASSERT_EQ(r.module, nullptr) << source.substr(0, 40);
    EXPECT_EQ(r.error.message, "source nesting is too deep") << source.substr(0, 40);
  }
  // Nesting as deep as hand-written code goes is fine.
  EXPECT_EQ(parse_dump(std::string(150, '(') + "1" + std::string(150, ')')), "1");
  // 150 nested empty lists dump as 150 '[' and 150 ']' characters, 300 in all.
  EXPECT_EQ(parse_dump(std::string(150, '[') + std::string(150, ']')).size(), 300u);
}

}  // namespace
}  // namespace starlark::syntax

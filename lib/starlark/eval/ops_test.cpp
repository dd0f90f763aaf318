// Every kind of value the interpreter makes, against every operator and
// builtin that takes a value. A cell is one program: a value source bound to
// `x` (and one to `y` for binary operators) and an operation on them. Each
// must end with a value or an evaluation error: never a crash, a sanitizer
// report, or an exception of another kind. What a cell should give is left to
// the chunk files; this table is about code written for one kind of value
// being reached by another. Key functions over every iterable kind are the
// exception: a freed element may come back as another value rather than a
// report, so their answers are checked too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "starlark/starlark.h"

namespace starlark {
namespace {

// One source per kind of value, and the variants whose handling differs
// (empty, wide, astral, beyond 64 bits, not a number, infinite). Those marked
// `pairs` also meet each other under every binary operator: one of each
// kind, and the variants that operators treat apart (zero, negative beyond
// 64 bits), so that the square stays a few seconds long under sanitizers.
struct Kind {
  const char* src;
  bool pairs;
};
const Kind kValues[] = {
    {"'abc'.elems()", false},
    {"'\u00e9\U0001F63F'.elems()", true},
    {"''.elems()", false},
    {"'abc'.codepoints()", false},
    {"'a\U0001F63F'.codepoints()", true},
    {"''.codepoints()", false},
    {"range(5)", false},
    {"range(10, 0, -3)", true},
    {"{'a': 1, 2: 'b'}", true},
    {"{}", false},
    {"[1, 'b', None]", true},
    {"[]", false},
    {"(1, 'b')", true},
    {"()", false},
    {"'abc'", false},
    {"'\u00e9\U0001F63Fx'", true},
    {"''", false},
    {"0", true},
    {"7", true},
    {"-3", false},
    {"1 << 70", true},
    {"-(1 << 70)", true},
    {"2.5", false},
    {"float('nan')", true},
    {"float('inf')", false},
    {"-float('inf')", false},
    {"True", true},
    {"False", false},
    {"None", true},
    {"f", true},
    {"lambda a = 0: a", false},
    {"len", false},
    {"'a'.upper", true},
    {"[].append", false},
};

// Operations on x alone; the prelude defines f.
const char* const kUnary[] = {
    // Indexing, with x as the operand and as the index.
    "x[0]",
    "x[-1]",
    "x[1 << 70]",
    "x['a']",
    "x[True]",
    "x[None]",
    "[1, 2, 3][x]",
    "'abc'[x]",
    "range(3)[x]",
    "{'a': 1}[x]",
    // Every slice form, x as the operand and as a bound or step.
    "x[:]",
    "x[1:]",
    "x[::-1]",
    "x[0:0]",
    "x[None:None:2]",
    "x[-(1 << 70):1 << 70]",
    "x[::1 << 70]",
    "x[::-(1 << 70)]",
    "x[::0]",
    "x['a':]",
    "[1, 2, 3][x:]",
    "'abc'[:x]",
    "range(9)[::x]",
    "(1, 2)[x:x:x]",
    // Assignment into x.
    "x[0] = 1",
    "x['k'] = 1",
    "x.foo = 1",
    "z = [x]\nz[0] += x",
    "z = {'k': x}\nz['k'] += 1",
    // Membership, both sides.
    "'a' in x",
    "1 in x",
    "x in x",
    "x not in [1, x]",
    "x in 'abc'",
    "x in {'a': 1}",
    "x in range(3)",
    // Unary operators, truth, conversions.
    "-x",
    "+x",
    "~x",
    "not x",
    "x if x else 1",
    "len(x)",
    "hash(x)",
    "str(x)",
    "repr(x)",
    "type(x)",
    "bool(x)",
    "int(x)",
    "float(x)",
    "chr(x)",
    "ord(x)",
    "abs(x)",
    "range(x)",
    "range(x, 3)",
    "range(0, 3, x)",
    "int('7', x)",
    "int(x, 10)",
    // Builtins over an iterable.
    "list(x)",
    "tuple(x)",
    "dict(x)",
    "dict([x])",
    "sorted(x)",
    "sorted(x, reverse = True)",
    "sorted(x, key = lambda e: e)",
    "reversed(x)",
    "enumerate(x)",
    "enumerate([1], x)",
    "zip(x)",
    "zip(x, x)",
    "zip([1], x)",
    "min(x)",
    "max(x)",
    "max(x, key = lambda e: [e])",
    "min(x, key = f)",
    "min(x, x)",
    "max([x, x])",
    "any(x)",
    "all(x)",
    "sorted([x, x])",
    "{x: 1}",
    "[x] == [x]",
    "(x, 1) < (x, 2)",
    // Text built from x.
    "''.join(x)",
    "'-'.join([x])",
    "'%s' % x",
    "'%r' % (x,)",
    "'%d' % x",
    "'%x' % x",
    "'%f' % x",
    "'%s %s' % x",
    "'{}'.format(x)",
    "'{!r}'.format(x)",
    "'{0}{a}'.format(x, a = x)",
    // Attributes and calls.
    "x.foo",
    "getattr(x, 'foo')",
    "getattr(x, 'upper', 1)",
    "getattr('a', x)",
    "hasattr(x, 'foo')",
    "hasattr(x, 'elems')",
    "hasattr('a', x)",
    "dir(x)",
    "x.elems()",
    "x.codepoints()",
    "x()",
    "x(1)",
    "x(x)",
    "x(a = 1)",
    "f(*x)",
    "f(**x)",
    // Unpacking, loops and comprehensions.
    "a, b = x",
    "[a] = x",
    "a, = x",
    "for a, b in x:\n  pass",
    "for e in x:\n  z = e",
    "for e in x:\n  break",
    "for e in x:\n  for g in x:\n    z = (e, g)",
    "[e for e in x]",
    "[e for e in x if e]",
    "{e: 0 for e in x}",
    "[(e, g) for e in x for g in x]",
    // Augmented assignment.
    "z = []\nz += x",
    "z = x\nz += x",
    "z = x\nz *= 2",
    "z = x\nz |= x",
    "z = x\nz -= 1",
    // Methods that take a value.
    "[1, 2].index(x)",
    "[].extend(x)",
    "[1].pop(x)",
    "[1].insert(x, 0)",
    "[1].remove(x)",
    "{}.update(x)",
    "{}.get(x)",
    "{'a': 1}.pop(x, 0)",
    "{}.setdefault(x)",
    "'abc'.find(x)",
    "'abc'.find('b', x)",
    "'abc'.count(x)",
    "'abc'.startswith(x)",
    "'abc'.endswith((x,))",
    "'abc'.split(x)",
    "'a b'.split(None, x)",
    "'abc'.strip(x)",
    "'abc'.replace(x, 'z')",
    "'abc'.replace('a', 'z', x)",
    "'abc'.partition(x)",
    "'a\\nb'.splitlines(x)",
    "'abc'.removeprefix(x)",
};

const char* const kBinary[] = {"+",  "-",  "*",  "/", "//", "%", "&",  "|",  "^",     "<<",
                               ">>", "==", "!=", "<", "<=", ">", ">=", "in", "not in"};

const char* const kPrelude = "def f(a = 1):\n  return a\n";

// Runs one program, collecting at every safe point so that a value held
// without a root is freed in use; returns a description of what went wrong,
// or "" when it ended with a value (shown in *shown, if given) or an
// evaluation error.
std::string run_cell(const std::string& src, std::string* shown = nullptr) {
  // KESTRUNE_CELL_TRACE prints each program first: a crash names its cell.
  static const bool trace = std::getenv("KESTRUNE_CELL_TRACE") != nullptr;
  if (trace) std::cerr << "---\n" << src << std::endl;
  static const Globals globals = [] {
    Globals g = Globals::standard();
    g.freeze();
    return g;
  }();
  Evaluation ev(globals);
  ev.set_collect_interval(0);
  std::string error;
  if (!ev.parse(src, "cell", syntax::Dialect::kit(), &error)) return "parse: " + error;
  Value v;
  if (ev.run(&v, &error)) {
    // The result must be whole enough to print.
    std::string out;
    if (!repr(v, &out, &error)) return "repr of the result: " + error;
    if (shown) *shown = out;
    return "";
  }
  if (ev.failure() != Failure::Error) return "failure other than an error: " + error;
  // Evaluation errors are rendered as diagnostics; another exception's text
  // would come out bare.
  if (error.find("error: ") == std::string::npos) return "not an evaluation error: " + error;
  return "";
}

void check(const std::string& src) {
  std::string fault = run_cell(src);
  EXPECT_EQ(fault, "") << src;
}

TEST(EveryKind, UnaryOperationsEndInAValueOrAnError) {
  for (const Kind& x : kValues)
    for (const char* op : kUnary) check(std::string(kPrelude) + "x = " + x.src + "\n" + op + "\n");
}

TEST(EveryKind, BinaryOperatorsEndInAValueOrAnError) {
  for (const Kind& x : kValues)
    for (const Kind& y : kValues)
      if (x.pairs && y.pairs)
        for (const char* op : kBinary)
          check(std::string(kPrelude) + "x = " + x.src + "\ny = " + y.src + "\nx " + op + " y\n");
}

// A key function may let go of its argument (rebind its parameter, or walk
// the same iterable under its name) before a collection: min, max and sorted
// still hold the element they handed it. The answers are Python's, for the
// same key functions over the same elements; the key's garbage makes a freed
// element's block soon reused, so that the plain build gives another answer
// where the sanitized one reports the use.
struct KeyedKind {
  const char* src;
  const char* by_repr;  // with repr(c) for key
  const char* tied;     // with 0 for key: the first element, the order kept
};
const KeyedKind kKeyed[] = {
    // A wide element is made as it is visited; a one-byte one is shared.
    {"'éüà'.elems()", R"(["ü", "à", "ü", "à", ["à", "é", "ü"]])",
     R"(["é", "é", "é", "é", ["é", "ü", "à"]])"},
    {"'bca'.elems()", R"(["c", "a", "c", "a", ["a", "b", "c"]])",
     R"(["b", "b", "b", "b", ["b", "c", "a"]])"},
    {"'é😿a'.codepoints()", "[97, 128575, 97, 128575, [128575, 233, 97]]",
     "[233, 233, 233, 233, [233, 128575, 97]]"},
    {"['b', 'é', 'a']", R"(["é", "a", "é", "a", ["a", "b", "é"]])",
     R"(["b", "b", "b", "b", ["b", "é", "a"]])"},
    {"('b', 'é', 'a')", R"(["é", "a", "é", "a", ["a", "b", "é"]])",
     R"(["b", "b", "b", "b", ["b", "é", "a"]])"},
    {"{'b': 1, 'é': 2, 'a': 3}", R"(["é", "a", "é", "a", ["a", "b", "é"]])",
     R"(["b", "b", "b", "b", ["b", "é", "a"]])"},
    {"range(8, 12)", "[9, 10, 9, 10, [10, 11, 8, 9]]", "[8, 8, 8, 8, [8, 9, 10, 11]]"},
};

// Ways for a key function to let go of its argument c while walking e.
const char* const kLetGo[] = {
    "c = None\n  [x for x in e]",
    "for c in e:\n    pass",
    "c = list(e)",
};

TEST(EveryKind, KeyFunctionsThatLetGoOfTheirArgumentGivePythonsAnswers) {
  for (const KeyedKind& kind : kKeyed)
    for (const char* let_go : kLetGo)
      for (bool tied : {false, true}) {
        std::string src = std::string("e = ") + kind.src + "\ndef k(c):\n  r = repr(c)\n  " +
                          let_go + "\n  [str(i) for i in range(50)]\n  return " +
                          (tied ? "0" : "r") +
                          "\n[max(e, key = k), min(e, key = k), max(e, key = k, default = None),"
                          " min(e, key = k, default = None), sorted(e, key = k)]\n";
        std::string shown;
        EXPECT_EQ(run_cell(src, &shown), "") << src;
        EXPECT_EQ(shown, tied ? kind.tied : kind.by_repr) << src;
      }
}

}  // namespace
}  // namespace starlark

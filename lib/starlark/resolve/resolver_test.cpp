// Resolver tests: the dump of a resolved module shows every identifier's
// binding and every function's frame layout.
#include "starlark/resolve/resolver.h"

#include <gtest/gtest.h>

#include <string>

#include "starlark/syntax/ast_dump.h"

namespace starlark::resolve {
namespace {

using syntax::Dialect;

// Parses under the given dialect, then resolves with module variables `input` and `output` and the
// predeclared names `len` and `range`. It returns "PARSE " plus the message, "ERROR message
// @line:col" for the first resolution error, or the dump followed by a bracketed summary of the
// top frame's locals and cells, the globals and the predeclared names in slot order. Each list
// entry ends with a comma, so an empty list prints nothing after "=".
std::string resolve_dump(const std::string& source, const Dialect& dialect = Dialect::kit()) {
  syntax::ParseResult r = syntax::parse_module(source, "test.star", dialect);
  if (!r.module) return "PARSE " + r.error.message;
  Environment env;
  // These take global slots 0 and 1, so the first name bound at top level in every case below gets
  // slot G2.
  env.module_vars = {"input", "output"};
  // A name the predicate accepts shows up in `predeclared` only once it is used, numbered by first
  // use; e.g. "for i in range(3)" lists range#P0.
  env.is_predeclared = [](std::string_view n) { return n == "len" || n == "range"; };
  if (auto error = resolve_module(*r.module, env, dialect)) {
    // Line and column come from the start of the failing identifier; e.g. "[x for x in x]" reports
    // 1:13, because the first iterable is resolved outside the comprehension's block, where `x` is
    // not bound.
    return "ERROR " + error->message + " @" + std::to_string(error->span.start.line) + ":" +
           std::to_string(error->span.start.col);
  }
  std::string out = syntax::dump_module(*r.module, true);
  // At top level this counts only comprehension slots; e.g. "[1 for x in [] for y in z for z in
  // ()]" gives locals=3.
  out += " [top locals=" + std::to_string(r.module->top.num_locals);
  for (uint32_t c : r.module->top.cells) out += " cell=" + std::to_string(c);
  out += " globals=";
  for (std::string_view g : r.module->globals) out += std::string(g) + ",";
  out += " predeclared=";
  for (std::string_view p : r.module->predeclared) out += std::string(p) + ",";
  return out + "]";
}

// One resolver input and the exact text resolve_dump must return for it.
struct Case {
  const char* source;
  const char* dump;
};

// In the dumps, `#G` is a global slot, `#L` a local slot, `#C` a local slot that is a cell, `#F`
// an index into the frame's free variables, `#U` a universal constant and `#P` a predeclared name.
// Each function also shows its locals count, its cells and its free variables with their outer
// binding.
const Case kCases[] = {
    // Module variables: the embedder's first, then top-level bindings in order.
    {"x = input", "(= x#G2 input#G0) [top locals=0 globals=input,output,x, predeclared=]"},
    {"output = 1\noutput",
     "(= output#G1 1)\noutput#G1 [top locals=0 globals=input,output, predeclared=]"},
    {"def f(): return y\ny = 1",
     "(def f#G2 () [locals=0] (return y#G3))\n(= y#G3 1) [top locals=0 globals=input,output,f,y, "
     "predeclared=]"},
    {"for i in range(3):\n  if i:\n    k = i",
     "(for i#G2 (call range#P0 3) (do (if i#G2 (then (= k#G3 i#G2))))) [top locals=0 "
     "globals=input,output,i,k, predeclared=range,]"},
    {"a, [b, c] = 1, [2, 3]",
     "(= (tuple a#G2 [b#G3 c#G4]) (tuple 1 [2 3])) [top locals=0 globals=input,output,a,b,c, "
     "predeclared=]"},
    // Universal and predeclared names.
    {"None, True, False, len",
     "(tuple None#U0 True#U1 False#U2 len#P0) [top locals=0 globals=input,output, "
     "predeclared=len,]"},
    {"None = 1\nNone",
     "(= None#G2 1)\nNone#G2 [top locals=0 globals=input,output,None, predeclared=]"},
    {"len = 1\nlen", "(= len#G2 1)\nlen#G2 [top locals=0 globals=input,output,len, predeclared=]"},
    // Locals: parameters first, then names bound anywhere in the body, even
    // after a use.
    {"def f(a, b=input, *c, d, **e):\n  g = a\n  return h\n  for h in c: pass",
     "(def f#G2 (a#L0 b#L1=input#G0 *c#L2 d#L3 **e#L4) [locals=7] (= g#L5 a#L0) (return h#L6) "
     "(for h#L6 c#L2 (do (pass)))) [top locals=0 globals=input,output,f, predeclared=]"},
    {"def f():\n  x += 1\n  return x",
     "(def f#G2 () [locals=1] (+= x#L0 1) (return x#L0)) [top locals=0 globals=input,output,f, "
     "predeclared=]"},
    {"def f(x: len) -> len: pass",
     "(def f#G2 (x#L0:len#P0) -> len#P0 [locals=1] (pass)) [top locals=0 "
     "globals=input,output,f, predeclared=len,]"},
    // Comprehensions: a block in the enclosing frame; the first iterable is
    // outside it.
    {"x = 1\ny = [x for x in [x]]",
     "(= x#G2 1)\n(= y#G3 (listcomp x#L0 (for x#L0 [x#G2]))) [top locals=1 "
     "globals=input,output,x,y, predeclared=]"},
    {"[1 for x in [] for y in z for z in ()]",
     "(listcomp 1 (for x#L0 []) (for y#L1 z#L2) (for z#L2 (tuple))) [top locals=3 "
     "globals=input,output, predeclared=]"},
    {"{k: v for k, v in input if k}",
     "(dictcomp k#L0 v#L1 (for (tuple k#L0 v#L1) input#G0) (if k#L0)) [top locals=2 "
     "globals=input,output, predeclared=]"},
    {"def f(x):\n  return [[x for x in x] for x in x]",
     "(def f#G2 (x#L0) [locals=3] (return (listcomp (listcomp x#L2 (for x#L2 x#L1)) (for x#L1 "
     "x#L0)))) [top locals=0 globals=input,output,f, predeclared=]"},
    // Closures: captured slots become cells (also uses seen before the
    // capture); free variables thread through intermediate frames.
    {"def f(a):\n  b = a\n  def g():\n    return a + b\n  return g",
     "(def f#G2 (a#C0) [locals=3 cell=0 cell=1] (= b#C1 a#C0) (def g#L2 () [locals=0 free=a#C0 "
     "free=b#C1] (return (+ a#F0 b#F1))) (return g#L2)) [top locals=0 globals=input,output,f, "
     "predeclared=]"},
    {"def f(x):\n  def g():\n    def h():\n      return x\n    return h\n  return g",
     "(def f#G2 (x#C0) [locals=2 cell=0] (def g#L1 () [locals=1 free=x#C0] (def h#L0 () "
     "[locals=0 free=x#F0] (return x#F0)) (return h#L0)) (return g#L1)) [top locals=0 "
     "globals=input,output,f, predeclared=]"},
    {"fs = [lambda: i for i in range(3)]",
     "(= fs#G2 (listcomp (lambda () [locals=0 free=i#C0] i#F0) (for i#C0 (call range#P0 3)))) "
     "[top locals=1 cell=0 globals=input,output,fs, predeclared=range,]"},
    {"f = lambda x, y=input: lambda: x + y",
     "(= f#G2 (lambda (x#C0 y#C1=input#G0) [locals=2 cell=0 cell=1] (lambda () [locals=0 "
     "free=x#C0 free=y#C1] (+ x#F0 y#F1)))) [top locals=0 globals=input,output,f, predeclared=]"},
    {"def f():\n  def g(): return g\n  return g",
     "(def f#G2 () [locals=1 cell=0] (def g#C0 () [locals=0 free=g#C0] (return g#F0)) (return "
     "g#C0)) [top locals=0 globals=input,output,f, predeclared=]"},
    {"def f(x):\n  return lambda x: x",
     "(def f#G2 (x#L0) [locals=1] (return (lambda (x#L0) [locals=1] x#L0))) [top locals=0 "
     "globals=input,output,f, predeclared=]"},
    // Loaded names are module variables.
    {"load('m', 'a', b = 'c')\nb",
     "(load \"m\" (a#G2 \"a\") (b#G3 \"c\"))\nb#G3 [top locals=0 globals=input,output,a,b, "
     "predeclared=]"},
    // Attribute and keyword names are not resolved.
    {"input.x(y = 1)",
     "(call (. input#G0 x) (= y 1)) [top locals=0 globals=input,output, predeclared=]"},
};

// These cases run under the kit dialect, where rebinding a module variable such as `output` is not
// an error.
TEST(Resolver, Bindings) {
  for (const Case& c : kCases) EXPECT_EQ(resolve_dump(c.source), c.dump) << c.source;
}

// Function slots come first (a=0, b=1). The outer comprehension takes the next two, y=2 and z=3,
// and the inner one takes x=4. Blocks only ever add slots to the frame, so num_locals ends at 5.
TEST(Resolver, ComprehensionSlots) {
  syntax::ParseResult r = syntax::parse_module(
      "def f(a):\n  b = 1\n  return [[x for x in y] for y, z in a]", "t", Dialect::kit());
  ASSERT_TRUE(r.module);
  // With an empty Environment there are no module variables and no predicate, so every name must
  // be bound in the source itself. A nullopt result means no error.
  ASSERT_FALSE(resolve_module(*r.module, Environment{}, Dialect::kit()));
  const syntax::Function* fn = r.module->stmts[0]->as<syntax::DefStmt>()->fn;
  // body[0] is "b = 1", so the return statement is body[1].
  auto* outer = fn->body[1]->as<syntax::ReturnStmt>()->value->as<syntax::CompExpr>();
  auto* inner = outer->body->as<syntax::CompExpr>();
  EXPECT_EQ(outer->first_slot, 2u);  // after a and b
  EXPECT_EQ(outer->num_slots, 2u);   // y, z
  EXPECT_EQ(inner->first_slot, 4u);
  EXPECT_EQ(inner->num_slots, 1u);
  EXPECT_EQ(fn->scope.num_locals, 5u);
}

// Resolution stops at the first failure. In the last case, `x` bound in g is a local of g only, so
// the `x` in f (2:10) is undefined. In "x.y = 1" the object of a dot target is resolved as a use.
TEST(Resolver, Errors) {
  const Case cases[] = {
      {"print(1)", "ERROR undefined: print @1:1"},
      {"def f():\n  if False:\n    g()", "ERROR undefined: g @3:5"},
      {"[x for x in x]", "ERROR undefined: x @1:13"},
      {"[y for x in [] if y]", "ERROR undefined: y @1:19"},
      {"def f(a=b): pass", "ERROR undefined: b @1:9"},
      {"lambda: z", "ERROR undefined: z @1:9"},
      {"x.y = 1", "ERROR undefined: x @1:1"},
      {"def f():\n  return x\ndef g():\n  x = 1", "ERROR undefined: x @2:10"},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_dump(c.source), c.dump) << c.source;
}

// Rebinding a module variable is allowed by the kit's dialect and a static
// error in the plain language.
TEST(Resolver, GlobalReassignment) {
  // The standard dialect rejects any second top-level binding of a name, and the message cites the
  // line of the first binding.
  Dialect strict = Dialect::standard();
  // "input = 1" passes because embedder variables take no binding line, so this is the first
  // binding. Locals inside a def may always be rebound.
  const Case cases[] = {
      {"x = 1\nx = 2", "ERROR cannot reassign global x declared on line 1 @2:1"},
      {"def f(): pass\nf = 1", "ERROR cannot reassign global f declared on line 1 @2:1"},
      {"x = 1\nx += 1", "ERROR cannot reassign global x by augmented assignment @2:1"},
      {"load('m', 'a')\na = 1", "ERROR cannot reassign global a declared on line 1 @2:1"},
      {"input = 1", "(= input#G0 1) [top locals=0 globals=input,output, predeclared=]"},
      {"def f():\n  x = 1\n  x = 2",
       "(def f#G2 () [locals=1] (= x#L0 1) (= x#L0 2)) [top locals=0 globals=input,output,f, "
       "predeclared=]"},
  };
  // The error points at the second binding; e.g. "x = 1\nx = 2" gives @2:1.
  for (const Case& c : cases) EXPECT_EQ(resolve_dump(c.source, strict), c.dump) << c.source;
  // Under the default kit dialect, augmented assignment and plain rebinding both reuse the single
  // slot G2.
  EXPECT_EQ(resolve_dump("x = 1\nx += 1\nx = 3"),
            "(= x#G2 1)\n(+= x#G2 1)\n(= x#G2 3) [top locals=0 globals=input,output,x, "
            "predeclared=]");
}

}  // namespace
}  // namespace starlark::resolve

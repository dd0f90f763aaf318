// Expression parsing: precedence climbing over the binary operators, then
// unary operators, primaries with their suffixes, and operands. Comparison
// operators do not chain; `not` binds looser than comparisons; unary `+ - ~`
// bind tighter than `*`.
#include <algorithm>
#include <unordered_set>

#include "starlark/syntax/errors.h"
#include "starlark/syntax/parser_impl.h"

namespace starlark::syntax {
namespace {

// Sits above `and` (2) and below the comparisons (4). The operand of `not` may hold comparisons
// and bit operators but stops at `and` and `or`, so `not a and b` is `(not a) and b`.
constexpr int kNotPrec = 3;
// Must equal the precedence the table gives every comparison, `in` and `not in` included;
// parse_binary uses it to spot a second comparison at the same level.
constexpr int kComparePrec = 4;

struct BinopInfo {
  Tok tok;
  BinaryOp op;
  int prec;
};

// Higher precedence binds tighter. Tok::Not appears here only as the first word of `not in`;
// parse_binary then requires the `in` that follows.
constexpr BinopInfo kBinops[] = {
    {Tok::Or, BinaryOp::Or, 1},        {Tok::And, BinaryOp::And, 2},
    {Tok::EqEq, BinaryOp::Eq, 4},      {Tok::Ne, BinaryOp::Ne, 4},
    {Tok::Lt, BinaryOp::Lt, 4},        {Tok::Gt, BinaryOp::Gt, 4},
    {Tok::Le, BinaryOp::Le, 4},        {Tok::Ge, BinaryOp::Ge, 4},
    {Tok::In, BinaryOp::In, 4},        {Tok::Not, BinaryOp::NotIn, 4},
    {Tok::Pipe, BinaryOp::BitOr, 5},   {Tok::Caret, BinaryOp::BitXor, 6},
    {Tok::Amp, BinaryOp::BitAnd, 7},   {Tok::LtLt, BinaryOp::Shl, 8},
    {Tok::GtGt, BinaryOp::Shr, 8},     {Tok::Minus, BinaryOp::Sub, 9},
    {Tok::Plus, BinaryOp::Add, 9},     {Tok::Star, BinaryOp::Mul, 10},
    {Tok::Slash, BinaryOp::Div, 10},   {Tok::SlashSlash, BinaryOp::FloorDiv, 10},
    {Tok::Percent, BinaryOp::Mod, 10},
};

// Linear search of the table. Null for any token that is not a binary operator, which ends
// parse_binary's loop.
const BinopInfo* binop(Tok tok) {
  for (const BinopInfo& b : kBinops) {
    if (b.tok == tok) return &b;
  }
  return nullptr;
}

// A missing optional child, such as a slice bound or a parameter default, counts as height 0.
int height_of(const Expr* e) {
  return e ? e->height : 0;
}

template <typename T>
int max_height(const Slice<T>& items, int (*h)(const T&)) {
  int m = 0;
  for (const T& item : items) m = std::max(m, h(item));
  return m;
}

// Tallest direct child of a node already built. Names and literals take the default 0.
int children_height(const Expr* e) {
  switch (e->kind) {
    case ExprKind::List:
      return max_height<Expr*>(e->as<ListExpr>()->elems,
                               [](Expr* const& x) { return height_of(x); });
    case ExprKind::Tuple:
      return max_height<Expr*>(e->as<TupleExpr>()->elems,
                               [](Expr* const& x) { return height_of(x); });
    case ExprKind::Dict:
      return max_height<DictEntry>(e->as<DictExpr>()->entries, [](const DictEntry& d) {
        return std::max(height_of(d.key), height_of(d.value));
      });
    case ExprKind::Comp: {
      auto* c = e->as<CompExpr>();
      int m = std::max(height_of(c->body), height_of(c->value));
      m = std::max(m, max_height<CompClause>(c->clauses, [](const CompClause& cl) {
                     return std::max(height_of(cl.vars), height_of(cl.expr));
                   }));
      // Each `for` clause runs inside the previous one: one level apiece.
      int fors = 0;
      for (const CompClause& cl : c->clauses) fors += cl.is_for;
      // Example: `[x for a in b for c in d]` has children of height 1 and two `for` clauses, so 1
      // + 2 - 1 = 2 and the node's height becomes 3.
      return m + fors - 1;
    }
    case ExprKind::Unary:
      return height_of(e->as<UnaryExpr>()->operand);
    case ExprKind::Binary: {
      auto* b = e->as<BinaryExpr>();
      return std::max(height_of(b->lhs), height_of(b->rhs));
    }
    case ExprKind::Cond: {
      auto* c = e->as<CondExpr>();
      return std::max({height_of(c->cond), height_of(c->then_expr), height_of(c->else_expr)});
    }
    // Parameter defaults count, but there are no type annotations to visit, because parse_lambda
    // parses its parameters with types disallowed.
    case ExprKind::Lambda: {
      const Function* fn = e->as<LambdaExpr>()->fn;
      int m = height_of(fn->lambda_body);
      for (const Param& p : fn->params) m = std::max(m, height_of(p.default_value));
      return m;
    }
    case ExprKind::Call: {
      auto* c = e->as<CallExpr>();
      return std::max(height_of(c->callee),
                      max_height<Arg>(c->args, [](const Arg& a) { return height_of(a.value); }));
    }
    case ExprKind::Dot:
      return height_of(e->as<DotExpr>()->object);
    case ExprKind::Index: {
      auto* i = e->as<IndexExpr>();
      return std::max(height_of(i->object), height_of(i->index));
    }
    case ExprKind::Slice: {
      auto* s = e->as<SliceExpr>();
      return std::max(
          {height_of(s->object), height_of(s->lo), height_of(s->hi), height_of(s->step)});
    }
    default:
      return 0;
  }
}

}  // namespace

// Height is one more than the tallest child, so `a + b` over two names of height 1 gets 2. A node
// taller than kMaxExprHeight records the too-deep error at its own span and yields null; a null
// input passes through unchanged.
Expr* Parser::finish(Expr* e) {
  if (e == nullptr) return nullptr;
  int h = 1 + children_height(e);
  if (h > kMaxExprHeight) {
    fail(errors::too_deep(), e->span);
    return nullptr;
  }
  e->height = static_cast<uint16_t>(h);
  return e;
}

// test = lambda | binary ['if' binary 'else' test]
Expr* Parser::parse_test() {
  // Every path after a successful enter() reaches leave(), so depth_ stays balanced even when a
  // sub-parse fails.
  if (!enter()) return nullptr;
  Expr* result = nullptr;
  if (at(Tok::Lambda)) {
    result = parse_lambda();
  } else {
    Expr* x = parse_binary(1);
    if (x != nullptr && at(Tok::If)) {
      advance();
      // The condition is a binary expression and only the else branch recurses into parse_test. So
      // `a if b else c if d else e` nests to the right, and a lambda or another conditional can
      // appear only after `else`.
      Expr* cond = parse_binary(1);
      Expr* other = cond && expect(Tok::Else) ? parse_test() : nullptr;
      if (other != nullptr) {
        // The span runs from the value taken when true to the end of the else branch, matching the
        // source order `x if cond else other`.
        auto* c = expr<CondExpr>(Span{x->span.start, other->span.end});
        c->then_expr = x;
        c->cond = cond;
        c->else_expr = other;
        result = finish(c);
      }
    } else {
      result = x;
    }
  }
  leave();
  return failed() ? nullptr : result;
}

// Expressions = test {',' test} [','], a tuple when there is a comma.
Expr* Parser::parse_exprs(bool allow_trailing_comma, bool* several) {
  Pos start = cur_.span.start;
  Expr* first = parse_test();
  if (first == nullptr || !at(Tok::Comma)) return first;
  std::vector<Expr*> elems{first};
  while (accept(Tok::Comma)) {
    // These tokens may follow a trailing comma: statement ends, `=` and the augmented-assignment
    // operators, closing brackets, and a colon. The PlusEq..GtGtEq range relies on the order of
    // Tok. When trailing commas are not allowed, the next parse_test fails on these tokens
    // instead.
    bool end = at(Tok::Newline) || at(Tok::Eof) || at(Tok::Semi) || at(Tok::Eq) ||
               at(Tok::RParen) || at(Tok::RBrack) || at(Tok::Colon) ||
               (cur_.kind >= Tok::PlusEq && cur_.kind <= Tok::GtGtEq);
    if (end && allow_trailing_comma) break;
    Expr* e = parse_test();
    if (e == nullptr) return nullptr;
    elems.push_back(e);
  }
  auto* t = expr<TupleExpr>(span_from(start));
  t->elems = module_.arena.copy(elems);
  // Only ever set to true, so callers must start it false, as parse_slice does.
  if (several != nullptr) *several = true;
  return finish(t);
}

Expr* Parser::parse_binary(int min_prec) {
  Pos start = cur_.span.start;
  Expr* lhs;
  // Prefix `not` is taken only where its precedence fits. In `a == not b` the right operand is
  // parsed at precedence 5, so `not` reaches parse_operand and is reported as unexpected.
  if (at(Tok::Not) && min_prec <= kNotPrec) {
    if (!enter()) return nullptr;
    advance();
    Expr* operand = parse_binary(kNotPrec);
    leave();
    if (operand == nullptr) return nullptr;
    auto* u = expr<UnaryExpr>(span_from(start));
    u->op = UnaryOp::Not;
    u->operand = operand;
    lhs = finish(u);
  } else {
    lhs = parse_unary();
  }
  bool compared = false;
  while (lhs != nullptr) {
    const BinopInfo* info = binop(cur_.kind);
    // An operator weaker than min_prec is left for an outer call, which is what makes precedence
    // climbing work.
    if (info == nullptr || info->prec < min_prec) break;
    Span op_span = cur_.span;
    advance();
    if (info->op == BinaryOp::NotIn && !expect(Tok::In)) return nullptr;
    // For `not in` the operator span covers both words.
    op_span.end = prev_end_;
    if (info->prec == kComparePrec) {
      // `compared` is local to each call. So `a < b < c` fails on the second `<`, while `(a < b) <
      // c` and `a < b and c < d` parse, because their comparisons sit in separate calls.
      if (compared) {
        fail(errors::comparison_chain(), op_span);
        return nullptr;
      }
      compared = true;
    }
    // Parsing the right side one level higher makes equal-precedence operators left-associative:
    // `a - b - c` becomes `(a - b) - c`.
    Expr* rhs = parse_binary(info->prec + 1);
    if (rhs == nullptr) return nullptr;
    auto* b = expr<BinaryExpr>(span_from(start));
    b->op = info->op;
    b->op_span = op_span;
    b->lhs = lhs;
    b->rhs = rhs;
    lhs = finish(b);
  }
  return lhs;
}

// Unary operators recurse into parse_unary, so they bind tighter than every binary operator: `-a *
// b` is `(-a) * b`, and `- - a` nests. Only this recursive case takes a depth slot.
Expr* Parser::parse_unary() {
  Pos start = cur_.span.start;
  UnaryOp op;
  switch (cur_.kind) {
    case Tok::Plus:
      op = UnaryOp::Plus;
      break;
    case Tok::Minus:
      op = UnaryOp::Minus;
      break;
    case Tok::Tilde:
      op = UnaryOp::Invert;
      break;
    default:
      return parse_primary();
  }
  if (!enter()) return nullptr;
  advance();
  Expr* operand = parse_unary();
  leave();
  if (operand == nullptr) return nullptr;
  auto* u = expr<UnaryExpr>(span_from(start));
  u->op = op;
  u->operand = operand;
  return finish(u);
}

Expr* Parser::parse_primary() {
  Expr* e = parse_operand();
  // Suffixes apply left to right, each wrapping the node built so far, so `a.b(c)[d]` is an index
  // of a call of an attribute.
  while (e != nullptr && (at(Tok::Dot) || at(Tok::LParen) || at(Tok::LBrack))) {
    e = parse_suffix(e);
  }
  return e;
}

Expr* Parser::parse_suffix(Expr* object) {
  Pos start = object->span.start;
  if (accept(Tok::Dot)) {
    if (!at(Tok::Ident)) {
      fail_unexpected("identifier");
      return nullptr;
    }
    // The span is filled in after the name is consumed, when prev_end_ is the end of the name.
    auto* d = expr<DotExpr>(Span{});
    d->object = object;
    d->name = module_.arena.copy(cur_.raw);
    d->name_span = cur_.span;
    advance();
    d->span = span_from(start);
    return finish(d);
  }
  if (at(Tok::LParen)) return parse_call(object);
  return parse_slice(object);
}

Expr* Parser::parse_slice(Expr* object) {
  Pos start = object->span.start;
  advance();  // '['
  if (!enter()) return nullptr;
  Expr* parts[3] = {nullptr, nullptr, nullptr};
  bool is_slice = false;
  bool several = false;
  // An unparenthesized tuple is accepted as the index, as in `x[1, 2]`, and is marked as several.
  if (!at(Tok::Colon)) parts[0] = parse_exprs(true, &several);
  // At most two colons are consumed. A third is left for the expect of `]`, which then fails.
  for (int i = 1; i < 3 && !failed() && accept(Tok::Colon); ++i) {
    is_slice = true;
    // Omitted parts stay null: `x[::2]` has no lo or hi and a step of 2.
    if (!at(Tok::Colon) && !at(Tok::RBrack)) parts[i] = parse_test();
  }
  leave();
  if (failed() || !expect(Tok::RBrack)) return nullptr;
  if (!is_slice) {
    auto* ix = expr<IndexExpr>(span_from(start));
    ix->object = object;
    ix->index = parts[0];
    ix->several = several;
    return finish(ix);
  }
  auto* s = expr<SliceExpr>(span_from(start));
  s->object = object;
  s->lo = parts[0];
  s->hi = parts[1];
  s->step = parts[2];
  return finish(s);
}

Expr* Parser::parse_call(Expr* callee) {
  Pos start = callee->span.start;
  Span lparen = cur_.span;
  advance();  // '('
  if (!enter()) return nullptr;
  std::vector<Arg> args;
  bool ok = parse_args(args);
  leave();
  if (!ok || !expect(Tok::RParen)) return nullptr;
  auto* c = expr<CallExpr>(span_from(start));
  c->callee = callee;
  c->args = module_.arena.copy(args);
  c->lparen = lparen;
  // This is also true for an empty argument list, because all_of holds over no elements.
  c->positional = std::all_of(args.begin(), args.end(),
                              [](const Arg& a) { return a.kind == ArgKind::Positional; });
  return finish(c);
}

bool Parser::parse_args(std::vector<Arg>& args) {
  // A trailing comma before `)` is allowed, because the loop tests for `)` again after each comma.
  while (!at(Tok::RParen)) {
    Pos start = cur_.span.start;
    Arg arg{ArgKind::Positional, {}, {}, nullptr};
    if (accept(Tok::Star)) {
      arg.kind = ArgKind::Star;
    } else if (accept(Tok::StarStar)) {
      arg.kind = ArgKind::StarStar;
    }
    arg.value = parse_test();
    if (arg.value == nullptr) return false;
    // Only a bare name followed by `=` becomes a named argument. `f(a.b=1)` and `f(*x=1)` leave
    // `=` unconsumed and fail at the expected `)`.
    if (arg.kind == ArgKind::Positional && at(Tok::Eq) && arg.value->kind == ExprKind::Ident) {
      advance();
      arg.kind = ArgKind::Named;
      arg.name = arg.value->as<Ident>()->name;
      arg.value = parse_test();
      if (arg.value == nullptr) return false;
    }
    arg.span = span_from(start);
    args.push_back(arg);
    if (!accept(Tok::Comma)) break;
  }
  return check_args(args);
}

// Arguments come in the order positional, named, *args, **kwargs.
bool Parser::check_args(const std::vector<Arg>& args) {
  // `stage` is the greatest kind seen so far (0 positional, 1 named, 2 *args, 3 **kwargs), and an
  // argument of a lower kind is out of order. In `f(*a, b)`, `b` has kind 0 after stage 2 and is
  // rejected.
  int stage = 0;
  std::unordered_set<std::string_view> names;
  for (const Arg& a : args) {
    int s = a.kind == ArgKind::Positional ? 0
            : a.kind == ArgKind::Named    ? 1
            : a.kind == ArgKind::Star     ? 2
                                          : 3;
    const char* why = nullptr;
    if (s == 0 && stage == 1) why = "positional argument may not follow named";
    if (s == 0 && stage >= 2) why = "positional argument may not follow *args or **kwargs";
    if (s == 1 && stage >= 2) why = "keyword argument may not follow *args or **kwargs";
    // Kind 2 at stage 2 is a second *args; at stage 3 it comes after **kwargs.
    if (s == 2 && stage >= 2) why = stage == 2 ? "multiple *args" : "*args may not follow **kwargs";
    if (s == 3 && stage == 3) why = "multiple **kwargs";
    if (why != nullptr) {
      fail(errors::arg_order(why), a.span);
      return false;
    }
    // Only keyword names are checked for repeats; the views point at the name strings held in the
    // module arena.
    if (s == 1 && !names.insert(a.name).second) {
      fail(errors::duplicate_kwarg(a.name), a.span);
      return false;
    }
    stage = std::max(stage, s);
  }
  return true;
}

Expr* Parser::parse_lambda() {
  Pos start = cur_.span.start;
  Span keyword = cur_.span;
  if (!dialect_.enable_lambda) {
    fail(errors::disabled("lambda expressions"), keyword);
    return nullptr;
  }
  advance();
  auto* fn = module_.arena.make<Function>();
  fn->name = "lambda";
  fn->name_span = keyword;
  // Types are disallowed, so the `:` after a name closes the parameter list instead of starting an
  // annotation.
  if (!parse_params(fn, Tok::Colon, false) || !expect(Tok::Colon)) return nullptr;
  // The body is parsed as if outside any loop. The outer count is restored before the failure
  // check, so the enclosing code sees it unchanged either way.
  int saved_loops = loop_depth_;
  loop_depth_ = 0;
  fn->lambda_body = parse_test();
  loop_depth_ = saved_loops;
  if (fn->lambda_body == nullptr) return nullptr;
  fn->span = span_from(start);
  auto* l = expr<LambdaExpr>(fn->span);
  l->fn = fn;
  return finish(l);
}

// LoopVariables = primary {',' primary}; a tuple when there is a comma.
Expr* Parser::parse_loop_vars() {
  Pos start = cur_.span.start;
  // This uses parse_primary rather than parse_test so that `in` is not read as membership: in `for
  // x in y`, parse_test would take `x in y` as one expression.
  Expr* first = parse_primary();
  if (first == nullptr || !at(Tok::Comma)) return first;
  std::vector<Expr*> elems{first};
  // A trailing comma before `in` is allowed, so `for a, in b` binds a one-element tuple.
  while (accept(Tok::Comma) && !at(Tok::In)) {
    Expr* e = parse_primary();
    if (e == nullptr) return nullptr;
    elems.push_back(e);
  }
  auto* t = expr<TupleExpr>(span_from(start));
  t->elems = module_.arena.copy(elems);
  return finish(t);
}

}  // namespace starlark::syntax

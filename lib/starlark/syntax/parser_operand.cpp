// Operands (names, literals, bracketed forms and comprehensions) and the
// parameter lists of def and lambda, with their ordering rules.
#include <unordered_set>

#include "starlark/syntax/errors.h"
#include "starlark/syntax/parser_impl.h"

namespace starlark::syntax {

// Dispatches on the current token. Any token that cannot start an operand, such as `)`, yields the
// generic unexpected-token error.
Expr* Parser::parse_operand() {
  switch (cur_.kind) {
    case Tok::Ident:
      return make_ident();
    case Tok::Int:
    case Tok::Float:
    case Tok::String:
      return parse_literal();
    case Tok::LParen:
      return parse_paren();
    case Tok::LBrack:
      return parse_list();
    case Tok::LBrace:
      return parse_dict();
    default:
      fail_unexpected();
      return nullptr;
  }
}

// Names skip finish(): expr() already gives them height 1, and they have no children.
Ident* Parser::make_ident() {
  auto* id = expr<Ident>(cur_.span);
  id->name = module_.arena.copy(cur_.raw);
  advance();
  return id;
}

Expr* Parser::parse_literal() {
  Span span = cur_.span;
  Expr* e;
  if (at(Tok::Int)) {
    auto* lit = expr<IntLit>(span);
    lit->big = cur_.big;
    lit->base = cur_.base;
    lit->value = cur_.int_value;
    // The literal's digit text is kept alongside the parsed value, the big flag and the base.
    lit->digits = module_.arena.copy(cur_.value);
    e = lit;
  } else if (at(Tok::Float)) {
    auto* lit = expr<FloatLit>(span);
    lit->value = cur_.float_value;
    e = lit;
  } else {
    // Each string literal takes the next index from the module's counter, so indices follow source
    // order and differ for every occurrence.
    auto* lit = expr<StringLit>(span, module_.num_strings++);
    lit->value = module_.arena.copy(cur_.value);
    e = lit;
  }
  advance();
  return e;
}

// '(' ')' | '(' test ')' | '(' test ',' ... ')'
Expr* Parser::parse_paren() {
  Pos start = cur_.span.start;
  advance();
  if (!enter()) return nullptr;
  Expr* result = nullptr;
  if (at(Tok::RParen)) {
    // This span is a placeholder; tuples get their bracketed span below, once `)` is consumed.
    result = expr<TupleExpr>(Span{});
  } else {
    Expr* first = parse_test();
    if (first != nullptr && at(Tok::Comma)) {
      std::vector<Expr*> elems{first};
      while (accept(Tok::Comma) && !at(Tok::RParen)) {
        Expr* e = parse_test();
        // On failure the loop just stops, and the failed() check below discards the partial tuple.
        if (e == nullptr) break;
        elems.push_back(e);
      }
      auto* t = expr<TupleExpr>(Span{});
      t->elems = module_.arena.copy(elems);
      result = t;
    } else {
      result = first;
    }
  }
  leave();
  if (failed() || !expect(Tok::RParen)) return nullptr;
  // A single parenthesized expression `(x)` returns x itself with its own span and height, so
  // parentheses add no node. A comma, as in `(x,)`, makes a tuple.
  if (result->kind == ExprKind::Tuple) {
    result->span = span_from(start);
    return finish(result);
  }
  return result;
}

Expr* Parser::parse_list() {
  Pos start = cur_.span.start;
  advance();
  if (!enter()) return nullptr;
  std::vector<Expr*> elems;
  Expr* result = nullptr;
  if (!at(Tok::RBrack)) {
    Expr* first = parse_test();
    // A `for` right after the first element turns the list into a comprehension.
    if (first != nullptr && at(Tok::For)) {
      result = parse_comp(first, nullptr, false, start);
    } else if (first != nullptr) {
      elems.push_back(first);
      while (accept(Tok::Comma) && !at(Tok::RBrack)) {
        Expr* e = parse_test();
        if (e == nullptr) break;
        elems.push_back(e);
      }
    }
  }
  leave();
  if (failed() || !expect(Tok::RBrack)) return nullptr;
  // parse_comp already ran finish(), so only the span is widened to take in the brackets; the
  // height is unchanged.
  if (result != nullptr) {
    result->span = span_from(start);
    return result;
  }
  auto* l = expr<ListExpr>(span_from(start));
  l->elems = module_.arena.copy(elems);
  return finish(l);
}

Expr* Parser::parse_dict() {
  Pos start = cur_.span.start;
  advance();
  if (!enter()) return nullptr;
  std::vector<DictEntry> entries;
  Expr* result = nullptr;
  while (!at(Tok::RBrace) && !failed()) {
    Expr* key = parse_test();
    Expr* value = key && expect(Tok::Colon) ? parse_test() : nullptr;
    if (value == nullptr) break;
    // Only the first entry may start a comprehension. In `{a: 1, k: v for ...}` the `for` stops
    // the loop, and the expected `}` then fails.
    if (entries.empty() && at(Tok::For)) {
      result = parse_comp(key, value, true, start);
      break;
    }
    entries.push_back(DictEntry{key, value});
    if (!accept(Tok::Comma)) break;
  }
  leave();
  if (failed() || !expect(Tok::RBrace)) return nullptr;
  if (result != nullptr) {
    result->span = span_from(start);
    return result;
  }
  auto* d = expr<DictExpr>(span_from(start));
  d->entries = module_.arena.copy(entries);
  return finish(d);
}

// The clauses after a comprehension body, up to the closing bracket. An
// iterable or condition is a binary expression: an unparenthesized tuple,
// conditional or lambda there is an error.
Expr* Parser::parse_comp(Expr* body, Expr* value, bool is_dict, Pos start) {
  std::vector<CompClause> clauses;
  // Both callers enter only at `for`, so the first clause is a for; later clauses may be any mix
  // of `for` and `if`.
  while (at(Tok::For) || at(Tok::If)) {
    CompClause clause{at(Tok::For), nullptr, nullptr};
    advance();
    if (clause.is_for) {
      clause.vars = parse_loop_vars();
      // Loop variables must be valid targets of a plain assignment.
      if (clause.vars == nullptr || !check_target(clause.vars, false) || !expect(Tok::In)) {
        return nullptr;
      }
    }
    clause.expr = parse_binary(1);
    if (clause.expr == nullptr) return nullptr;
    clauses.push_back(clause);
  }
  // The span ends at the last clause; callers replace it once the closing bracket is read.
  auto* c = expr<CompExpr>(span_from(start));
  c->is_dict = is_dict;
  c->body = body;
  c->value = value;
  c->clauses = module_.arena.copy(clauses);
  return finish(c);
}

// Parameters up to (not including) `close`.
bool Parser::parse_params(Function* fn, Tok close, bool allow_types) {
  std::vector<Param> params;
  // A trailing comma before `close` is allowed; a parameter not followed by a comma ends the list.
  while (!at(close)) {
    if (!parse_param(params, allow_types)) return false;
    if (!accept(Tok::Comma)) break;
  }
  return check_params(fn, params);
}

bool Parser::parse_param(std::vector<Param>& params, bool allow_types) {
  Pos start = cur_.span.start;
  Param p{ParamKind::Normal, false, {}, nullptr, nullptr, nullptr};
  if (accept(Tok::Star)) {
    // `*` followed by a name is *args; a bare `*` is the keyword-only marker.
    p.kind = at(Tok::Ident) ? ParamKind::Args : ParamKind::StarMarker;
  } else if (accept(Tok::StarStar)) {
    p.kind = ParamKind::Kwargs;
  } else if (accept(Tok::Slash)) {
    p.kind = ParamKind::SlashMarker;
  }
  // The two markers carry no name, type or default.
  if (p.kind != ParamKind::StarMarker && p.kind != ParamKind::SlashMarker) {
    if (!at(Tok::Ident)) {
      fail_unexpected("parameter name");
      return false;
    }
    p.name = make_ident();
    if (allow_types && at(Tok::Colon)) {
      if (!dialect_.enable_types) {
        fail(errors::disabled("type annotations"), cur_.span);
        return false;
      }
      advance();
      if ((p.type = parse_test()) == nullptr) return false;
    }
    // Only plain parameters take a default, and it comes after any annotation, as in `x: int = 1`.
    // With `*args=1` the `=` is left unconsumed for the caller's expect to reject.
    if (p.kind == ParamKind::Normal && accept(Tok::Eq)) {
      if ((p.default_value = parse_test()) == nullptr) return false;
    }
  }
  p.span = span_from(start);
  params.push_back(p);
  return true;
}

// Order: positional (required before optional) [/] [* or *args] keyword-only
// [**kwargs]; names are distinct.
bool Parser::check_params(Function* fn, const std::vector<Param>& in) {
  // Works on a copy so that keyword_only can be set before the list is stored in the arena.
  std::vector<Param> params = in;
  std::unordered_set<std::string_view> names;
  bool star = false, optional = false, kwargs = false, slash = false;
  for (size_t i = 0; i < params.size(); ++i) {
    Param& p = params[i];
    const char* why = nullptr;
    // The first message found wins, because each later check sets `why` only while it is still
    // null.
    if (kwargs) why = "parameter may not follow **kwargs";
    switch (p.kind) {
      case ParamKind::SlashMarker:
        if (!dialect_.enable_positional_only) {
          fail(errors::disabled("positional-only parameters"), p.span);
          return false;
        }
        // `/` may not open the list or follow `*` or another `/`. Every plain parameter counted so
        // far becomes positional-only, so `def f(a, b, /, c)` ends with 2 positional-only out of 3
        // positional.
        if (slash || star || i == 0) why = why ? why : "misplaced /";
        slash = true;
        fn->num_positional_only = fn->num_positional;
        break;
      case ParamKind::StarMarker:
        if (!dialect_.enable_keyword_only) {
          fail(errors::disabled("keyword-only parameters"), p.span);
          return false;
        }
        [[fallthrough]];
      case ParamKind::Args:
        if (star) why = why ? why : "multiple * parameters";
        // A bare `*` needs a plain parameter right after it, so `def f(*)` and `def f(*, **k)` are
        // rejected.
        if (p.kind == ParamKind::StarMarker &&
            (i + 1 == params.size() || params[i + 1].kind != ParamKind::Normal)) {
          why = why ? why : "bare * must be followed by keyword-only parameters";
        }
        star = true;
        fn->has_args = p.kind == ParamKind::Args;
        break;
      case ParamKind::Kwargs:
        kwargs = true;
        fn->has_kwargs = true;
        break;
      case ParamKind::Normal:
        // Parameters after `*` are keyword-only and exempt from the required-after-optional rule,
        // so `def f(a=1, *, b)` is accepted while `def f(a=1, b)` is not.
        p.keyword_only = star;
        if (star) {
          ++fn->num_keyword_only;
        } else {
          if (p.default_value == nullptr && optional) {
            why = why ? why : "required parameter may not follow optional";
          }
          optional = optional || p.default_value != nullptr;
          ++fn->num_positional;
        }
        break;
    }
    // Order errors are reported ahead of duplicates; markers have no name and are skipped here.
    if (why == nullptr && p.name != nullptr && !names.insert(p.name->name).second) {
      fail(errors::duplicate_param(p.name->name), p.span);
      return false;
    }
    if (why != nullptr) {
      fail(errors::param_order(why), p.span);
      return false;
    }
  }
  fn->params = module_.arena.copy(params);
  return true;
}

}  // namespace starlark::syntax

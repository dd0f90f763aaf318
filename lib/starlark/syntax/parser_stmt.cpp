// Statement parsing, the placement rules that depend only on syntactic
// context (return inside def, break/continue inside for, load at top level,
// top-level if/for per dialect), and the parse_module entry point.
#include "native_stack/native_stack.h"
#include "starlark/syntax/errors.h"
#include "starlark/syntax/parser_impl.h"

namespace starlark::syntax {
namespace {

// Rejects an empty string or one starting with an ASCII digit, then accepts only ASCII letters,
// digits, '_' and any byte with the high bit set, so non-ASCII UTF-8 bytes pass without further
// checking. For example, "a b" fails on the space. "_x" passes here; parse_load rejects the
// leading underscore separately.
bool is_identifier(std::string_view s) {
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  for (char c : s) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || (static_cast<unsigned char>(c) & 0x80);
    if (!ok) return false;
  }
  return true;
}

// Pairs a compound-assignment token with the binary operator that parse_assign_or_expr stores in
// the resulting AugAssignStmt.
struct AugOp {
  Tok tok;
  BinaryOp op;
};

// Scanned linearly by parse_assign_or_expr, which uses the first entry whose token matches the
// current one. A compound operator absent from this table is never recognised as an augmented
// assignment.
constexpr AugOp kAugOps[] = {
    {Tok::PlusEq, BinaryOp::Add},
    {Tok::MinusEq, BinaryOp::Sub},
    {Tok::StarEq, BinaryOp::Mul},
    {Tok::SlashEq, BinaryOp::Div},
    {Tok::SlashSlashEq, BinaryOp::FloorDiv},
    {Tok::PercentEq, BinaryOp::Mod},
    {Tok::AmpEq, BinaryOp::BitAnd},
    {Tok::PipeEq, BinaryOp::BitOr},
    {Tok::CaretEq, BinaryOp::BitXor},
    {Tok::LtLtEq, BinaryOp::Shl},
    {Tok::GtGtEq, BinaryOp::Shr},
};

}  // namespace

// Advancing once here means cur_ already holds the first token when parse_file starts.
Parser::Parser(Module& module, const Dialect& dialect)
    : module_(module), dialect_(dialect), scanner_(module.source) {
  advance();
}

void Parser::advance() {
  if (failed_) return;  // keeps a later scanner error from hiding the first one
  // Records where the token being consumed ends before the scanner overwrites cur_ with the next
  // token.
  prev_end_ = cur_.span.end;
  scanner_.next(cur_);
}

bool Parser::accept(Tok kind) {
  if (!at(kind)) return false;
  advance();
  return true;
}

// Reports the wanted token in quotes except for newline and indentation. So a missing ':' reads
// "expected ':'", while a missing line break reads "expected newline". Returns false after
// recording the failure, so callers just propagate.
bool Parser::expect(Tok kind) {
  if (accept(kind)) return true;
  std::string want(token_text(kind));
  if (kind != Tok::Newline && kind != Tok::Indent) {
    want.insert(want.begin(), '\'');
    want.push_back('\'');
  }
  fail_unexpected(want);
  return false;
}

void Parser::fail(std::string message, Span span) {
  // Only the first error is kept; every later fail call is ignored, so the reported position is
  // the earliest problem found.
  if (failed()) return;
  failed_ = true;
  error_ = Error{std::move(message), span};
}

// Identifiers include their text, e.g. "identifier 'y'". Layout tokens and literals use their
// generic name unquoted, e.g. "end of file" or "int literal". Every other kind is quoted, e.g.
// "'else'".
std::string Parser::describe(const Token& token) const {
  switch (token.kind) {
    case Tok::Ident: {
      std::string text = "identifier '";
      text.append(token.raw);
      text.push_back('\'');
      return text;
    }
    case Tok::Eof:
    case Tok::Newline:
    case Tok::Indent:
    case Tok::Outdent:
    case Tok::Int:
    case Tok::Float:
    case Tok::String:
      return std::string(token_text(token.kind));
    default: {
      std::string text = "'";
      text.append(token_text(token.kind));
      text.push_back('\'');
      return text;
    }
  }
}

void Parser::fail_unexpected(std::string_view want) {
  // Once the scanner has failed, no "unexpected" error is built from the token it left behind.
  if (scanner_.failed()) return;
  fail(errors::unexpected(describe(cur_), want), cur_.span);
}

// Counts one nesting level and fails on either the fixed limit or a low native stack. On failure
// the increment is undone, so the caller must not call leave; on success the caller must pair it
// with leave, as parse_suite and parse_if do.
bool Parser::enter() {
  if (++depth_ > kMaxNesting || native_stack::low()) {
    fail(errors::too_deep(), cur_.span);
    --depth_;
    return false;
  }
  return true;
}

void Parser::parse_file() {
  std::vector<Stmt*> stmts;
  while (!failed() && !at(Tok::Eof)) {
    // Blank lines come through as bare Newline tokens and are skipped here.
    if (accept(Tok::Newline)) continue;
    parse_statement(stmts);
  }
  // The statements gathered so far are copied into the arena even when parsing stopped on an
  // error.
  module_.stmts = module_.arena.copy(stmts);
}

void Parser::parse_statement(std::vector<Stmt*>& out) {
  Stmt* s = nullptr;
  // Only def, if and for start compound statements. A null result from them means failure and is
  // dropped. Everything else goes to parse_simple, which may append several statements from one
  // line.
  switch (cur_.kind) {
    case Tok::Def:
      s = parse_def();
      break;
    case Tok::If:
      s = parse_if(false);
      break;
    case Tok::For:
      s = parse_for();
      break;
    default:
      return parse_simple(out);
  }
  if (s != nullptr) out.push_back(s);
}

// SmallStmt {';' SmallStmt} [';'] (NEWLINE | EOF)
void Parser::parse_simple(std::vector<Stmt*>& out) {
  for (;;) {
    Stmt* s = parse_small();
    if (s == nullptr) return;
    out.push_back(s);
    if (!accept(Tok::Semi)) break;
    // A trailing ';' before the line end is allowed, so "a; b;" yields two statements.
    if (at(Tok::Newline) || at(Tok::Eof)) break;
  }
  // The last line of a file needs no terminating newline.
  if (!at(Tok::Eof)) expect(Tok::Newline);
}

Stmt* Parser::parse_small() {
  Span span = cur_.span;
  switch (cur_.kind) {
    case Tok::Return:
      return parse_return();
    case Tok::Load:
      return parse_load();
    case Tok::Break:
    case Tok::Continue:
    case Tok::Pass: {
      StmtKind kind = at(Tok::Break)      ? StmtKind::Break
                      : at(Tok::Continue) ? StmtKind::Continue
                                          : StmtKind::Pass;
      // pass is always allowed, but break and continue need loop_depth_ above zero. parse_def
      // resets loop_depth_ to 0, so a loop that encloses a def does not count inside it.
      if (kind != StmtKind::Pass && loop_depth_ == 0) {
        fail(errors::outside_loop(token_text(cur_.kind)), span);
        return nullptr;
      }
      advance();
      auto* s = module_.arena.make<SimpleStmt>();
      s->kind = kind;
      s->span = span;
      return s;
    }
    default:
      return parse_assign_or_expr();
  }
}

Stmt* Parser::parse_assign_or_expr() {
  Pos start = cur_.span.start;
  Expr* lhs = parse_exprs(true);
  if (lhs == nullptr) return nullptr;
  // Only one '=' is consumed, so in "a = b = 1" the second '=' fails with "expected newline". The
  // target is checked after '=' so its error span covers the whole left-hand side.
  if (accept(Tok::Eq)) {
    if (!check_target(lhs, false)) return nullptr;
    Expr* rhs = parse_exprs(true);
    if (rhs == nullptr) return nullptr;
    auto* s = stmt<AssignStmt>(span_from(start));
    s->target = lhs;
    s->value = rhs;
    return s;
  }
  for (const AugOp& a : kAugOps) {
    if (!at(a.tok)) continue;
    Span op_span = cur_.span;
    advance();
    if (!check_target(lhs, true)) return nullptr;
    Expr* rhs = parse_exprs(true);
    if (rhs == nullptr) return nullptr;
    auto* s = stmt<AugAssignStmt>(span_from(start));
    s->op = a.op;
    s->op_span = op_span;
    s->target = lhs;
    s->value = rhs;
    return s;
  }
  // With no assignment operator following, the parsed expression list becomes an expression
  // statement.
  auto* s = stmt<ExprStmt>(span_from(start));
  s->expr = lhs;
  return s;
}

// Assignment targets: names, index and dot expressions, and (for plain
// assignment and loops) tuples and lists of targets. Recursion is bounded by
// the tree height.
bool Parser::check_target(Expr* target, bool augmented) {
  switch (target->kind) {
    case ExprKind::Ident:
    case ExprKind::Dot:
      return true;
    case ExprKind::Index:
      // x[a, b] names no single element to assign.
      if (!target->as<IndexExpr>()->several) return true;
      fail(errors::bad_index_target(), target->span);
      return false;
    case ExprKind::Tuple:
    case ExprKind::List:
      // Tuples and lists are valid only for plain assignment and loops; an augmented one falls
      // through to the bad_aug_target failure below.
      if (!augmented) {
        Slice<Expr*> elems = target->kind == ExprKind::Tuple ? target->as<TupleExpr>()->elems
                                                             : target->as<ListExpr>()->elems;
        for (Expr* e : elems) {
          if (!check_target(e, false)) return false;
        }
        return true;
      }
      break;
    default:
      break;
  }
  fail(augmented ? errors::bad_aug_target() : errors::bad_assign_target(), target->span);
  return false;
}

Stmt* Parser::parse_return() {
  Pos start = cur_.span.start;
  if (fn_depth_ == 0) {
    fail(errors::return_outside(), cur_.span);
    return nullptr;
  }
  advance();
  Expr* value = nullptr;
  // A bare return leaves value null; stopping at ';' lets "return; x" parse as two statements.
  if (!at(Tok::Newline) && !at(Tok::Eof) && !at(Tok::Semi)) {
    if ((value = parse_exprs(true)) == nullptr) return nullptr;
  }
  auto* s = stmt<ReturnStmt>(span_from(start));
  s->value = value;
  return s;
}

Stmt* Parser::parse_load() {
  Pos start = cur_.span.start;
  // Checks run in order: the dialect switch, then top level, each reporting at the 'load' keyword
  // before it is consumed.
  if (!dialect_.enable_load) {
    fail(errors::disabled("load statements"), cur_.span);
    return nullptr;
  }
  if (block_depth_ > 0) {
    fail(errors::load_not_top(), cur_.span);
    return nullptr;
  }
  advance();
  if (!expect(Tok::LParen)) return nullptr;
  if (!at(Tok::String)) {
    fail_unexpected("module name string");
    return nullptr;
  }
  auto* s = stmt<LoadStmt>(Span{});
  s->module = module_.arena.copy(cur_.value);
  s->module_span = cur_.span;
  advance();
  std::vector<LoadBinding> bindings;
  // Each binding must be preceded by a comma. The loop stops at ')' after a comma, which allows a
  // trailing comma as in load("m", "a", b2 = "b", "c",).
  while (accept(Tok::Comma) && !at(Tok::RParen)) {
    Pos bstart = cur_.span.start;
    Ident* local = nullptr;
    if (at(Tok::Ident)) {
      local = make_ident();
      if (!expect(Tok::Eq)) return nullptr;
    }
    if (!at(Tok::String)) {
      fail_unexpected("name string");
      return nullptr;
    }
    std::string_view name = module_.arena.copy(cur_.value);
    // name[0] is readable because is_identifier rejects an empty string. Both '_x' and 'a b' are
    // refused here.
    if (!is_identifier(name) || name[0] == '_') {
      fail(errors::load_name(name), cur_.span);
      return nullptr;
    }
    if (local == nullptr) {
      // Without an alias, the local name reuses the imported string's text and span.
      local = expr<Ident>(cur_.span);
      local->name = name;
    }
    advance();
    bindings.push_back(LoadBinding{local, name, span_from(bstart)});
  }
  if (!expect(Tok::RParen)) return nullptr;
  // load('m') reaches here with no bindings and fails over the whole statement span.
  if (bindings.empty()) {
    fail(errors::load_args(), span_from(start));
    return nullptr;
  }
  s->bindings = module_.arena.copy(bindings);
  s->span = span_from(start);
  return s;
}

// Suite = NEWLINE INDENT {Statement} OUTDENT | SimpleStmt
Slice<Stmt*> Parser::parse_suite() {
  std::vector<Stmt*> body;
  // enter runs before block_depth_ is raised, so its early return leaves block_depth_ unchanged.
  // The indented form loops until Outdent or end of file; otherwise the suite is one simple line
  // such as "if a: b; c".
  if (!enter()) return {};
  ++block_depth_;
  if (accept(Tok::Newline)) {
    if (expect(Tok::Indent)) {
      while (!failed() && !accept(Tok::Outdent) && !at(Tok::Eof)) {
        if (accept(Tok::Newline)) continue;
        parse_statement(body);
      }
    }
  } else {
    parse_simple(body);
  }
  --block_depth_;
  leave();
  return module_.arena.copy(body);
}

Stmt* Parser::parse_def() {
  Pos start = cur_.span.start;
  if (!dialect_.enable_def) {
    fail(errors::disabled("def statements"), cur_.span);
    return nullptr;
  }
  advance();
  if (!at(Tok::Ident)) {
    fail_unexpected("function name");
    return nullptr;
  }
  auto* s = stmt<DefStmt>(Span{});
  auto* fn = module_.arena.make<Function>();
  s->fn = fn;
  s->name = make_ident();
  fn->name = s->name->name;
  fn->name_span = s->name->span;
  if (!expect(Tok::LParen) || !parse_params(fn, Tok::RParen, true) || !expect(Tok::RParen)) {
    return nullptr;
  }
  if (at(Tok::Arrow)) {
    if (!dialect_.enable_types) {
      fail(errors::disabled("type annotations"), cur_.span);
      return nullptr;
    }
    advance();
    if ((fn->return_type = parse_test()) == nullptr) return nullptr;
  }
  if (!expect(Tok::Colon)) return nullptr;
  // The enclosing loop depth is saved and zeroed, so break inside a def nested in a for fails.
  // fn_depth_ is what makes return legal in the body.
  int saved_loops = loop_depth_;
  loop_depth_ = 0;
  ++fn_depth_;
  fn->body = parse_suite();
  --fn_depth_;
  loop_depth_ = saved_loops;
  s->span = fn->span = span_from(start);
  // Even though the function node was built, any failure inside the body makes the statement null.
  return failed() ? nullptr : s;
}

Stmt* Parser::parse_if(bool is_elif) {
  Pos start = cur_.span.start;
  // Only fn_depth_ is tested, so inside a def an if or for is allowed at any block depth
  // regardless of the dialect.
  if (fn_depth_ == 0 && !dialect_.enable_top_level_stmt) {
    fail(errors::top_level_stmt("if"), cur_.span);
    return nullptr;
  }
  advance();
  auto* s = stmt<IfStmt>(Span{});
  s->is_elif = is_elif;
  if ((s->cond = parse_test()) == nullptr || !expect(Tok::Colon)) return nullptr;
  s->then_body = parse_suite();
  if (failed()) return nullptr;
  // An elif is parsed as a nested IfStmt with is_elif set and stored as the sole else statement,
  // dumped as "(else (elif c ...))". enter and leave make long elif chains count toward the
  // nesting limit.
  if (at(Tok::Elif)) {
    if (!enter()) return nullptr;
    Stmt* elif = parse_if(true);
    leave();
    if (elif == nullptr) return nullptr;
    s->else_body = module_.arena.copy(std::vector<Stmt*>{elif});
  } else if (accept(Tok::Else)) {
    if (!expect(Tok::Colon)) return nullptr;
    s->else_body = parse_suite();
  }
  s->span = span_from(start);
  return failed() ? nullptr : s;
}

Stmt* Parser::parse_for() {
  Pos start = cur_.span.start;
  if (fn_depth_ == 0 && !dialect_.enable_top_level_stmt) {
    fail(errors::top_level_stmt("for"), cur_.span);
    return nullptr;
  }
  advance();
  auto* s = stmt<ForStmt>(Span{});
  s->vars = parse_loop_vars();
  if (s->vars == nullptr || !check_target(s->vars, false) || !expect(Tok::In)) return nullptr;
  if ((s->iter = parse_exprs(false)) == nullptr || !expect(Tok::Colon)) return nullptr;
  // Only the body is inside the loop; break in the loop variables or iterable is not.
  ++loop_depth_;
  s->body = parse_suite();
  --loop_depth_;
  s->span = span_from(start);
  return failed() ? nullptr : s;
}

ParseResult parse_module(std::string_view source, std::string_view file_name,
                         const Dialect& dialect) {
  ParseResult result;
  // The size limit is checked before anything is allocated; a source of UINT32_MAX bytes or more
  // fails with an empty span.
  if (source.size() >= UINT32_MAX) {
    result.error = Error{errors::source_too_large(), Span{}};
    return result;
  }
  auto module = std::make_unique<Module>();
  // The parser's scanner reads this copy in the module, not the caller's buffer.
  module->source.assign(source);
  module->file_name.assign(file_name);
  Parser parser(*module, dialect);
  parser.parse_file();
  if (parser.failed()) {
    result.error = parser.error();
  } else {
    // The module is handed out only when parsing succeeded; otherwise just the error is returned.
    result.module = std::move(module);
  }
  return result;
}

}  // namespace starlark::syntax

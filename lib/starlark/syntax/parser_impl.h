// The recursive-descent parser shared by parser_expr.cpp (expressions) and
// parser_stmt.cpp (statements and the module). Internal to syntax/.
//
// Invariants: `cur_` is the next unconsumed token; after the first error
// every parse function returns promptly (possibly null) and the error stays
// the first one; `depth_` counts active recursive constructs and is bounded by
// kMaxNesting; every expression node's height is set when it is built.
#pragma once

#include <string>
#include <vector>

#include "starlark/syntax/ast.h"
#include "starlark/syntax/parser.h"
#include "starlark/syntax/scanner.h"

namespace starlark::syntax {

class Parser {
 public:
  Parser(Module& module, const Dialect& dialect);
  void parse_file();
  bool failed() const { return failed_ || scanner_.failed(); }
  Error error() const { return scanner_.failed() ? scanner_.error() : error_; }

 private:
  // Tokens.
  void advance();
  bool at(Tok kind) const { return cur_.kind == kind; }
  bool accept(Tok kind);
  bool expect(Tok kind);
  void fail(std::string message, Span span);
  void fail_unexpected(std::string_view want = {});
  std::string describe(const Token& token) const;
  Span span_from(Pos start) const { return Span{start, prev_end_}; }

  // Nodes.
  template <typename T, typename... Args>
  T* expr(Span span, Args&&... args) {
    T* n = module_.arena.make<T>(std::forward<Args>(args)...);
    n->kind = T::kKind;
    n->height = 1;
    n->span = span;
    return n;
  }
  template <typename T>
  T* stmt(Span span) {
    T* n = module_.arena.make<T>();
    n->kind = T::kKind;
    n->span = span;
    return n;
  }
  Expr* finish(Expr* e);  // sets the height; fails when too tall
  Ident* make_ident();

  // Recursion guard.
  bool enter();
  void leave() { --depth_; }

  // Expressions.
  Expr* parse_test();
  // Sets *several when the expressions form a tuple without parentheses.
  Expr* parse_exprs(bool allow_trailing_comma, bool* several = nullptr);
  Expr* parse_binary(int min_prec);
  Expr* parse_unary();
  Expr* parse_primary();
  Expr* parse_operand();
  Expr* parse_paren();
  Expr* parse_list();
  Expr* parse_dict();
  Expr* parse_comp(Expr* body, Expr* value, bool is_dict, Pos start);
  Expr* parse_suffix(Expr* object);
  Expr* parse_slice(Expr* object);
  Expr* parse_call(Expr* callee);
  Expr* parse_lambda();
  Expr* parse_loop_vars();
  Expr* parse_literal();
  bool parse_args(std::vector<Arg>& args);
  bool check_args(const std::vector<Arg>& args);

  // Parameters (shared by def and lambda).
  bool parse_params(Function* fn, Tok close, bool allow_types);
  bool parse_param(std::vector<Param>& params, bool allow_types);
  bool check_params(Function* fn, const std::vector<Param>& params);

  // Statements.
  void parse_statement(std::vector<Stmt*>& out);
  void parse_simple(std::vector<Stmt*>& out);
  Stmt* parse_small();
  Stmt* parse_assign_or_expr();
  Stmt* parse_def();
  Stmt* parse_if(bool is_elif);
  Stmt* parse_for();
  Stmt* parse_return();
  Stmt* parse_load();
  Slice<Stmt*> parse_suite();
  bool check_target(Expr* target, bool augmented);

  Module& module_;
  Dialect dialect_;
  Scanner scanner_;
  Token cur_;
  Pos prev_end_;
  bool failed_ = false;
  Error error_;
  int depth_ = 0;
  int fn_depth_ = 0;     // enclosing def statements
  int loop_depth_ = 0;   // enclosing for loops within the current def
  int block_depth_ = 0;  // enclosing compound statements
};

}  // namespace starlark::syntax

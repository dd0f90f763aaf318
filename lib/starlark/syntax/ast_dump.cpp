// The text form of syntax trees. Recursion follows the tree, whose height the
// parser bounds.
#include "starlark/syntax/ast_dump.h"

#include <charconv>
#include <cstdio>

namespace starlark::syntax {
namespace {

// Indexed by the numeric value of BinaryOp, so the order must follow the enum's declaration order
// exactly, from Or at 0 to Mod at 20. Augmented assignments reuse it and append '='.
constexpr const char* kBinary[] = {
    "or", "and", "==", "!=", "<", ">", "<=", ">=", "in", "not in", "|",
    "^",  "&",   "<<", ">>", "-", "+", "*",  "/",  "//", "%"};
// Indexed by UnaryOp, in the order Plus, Minus, Invert, Not.
constexpr const char* kUnary[] = {"+", "-", "~", "not"};

// Appends the text form to `out` as it walks; expr and stmt call each other recursively.
// `bindings_` chooses whether identifiers get scope tags and whether functions show their frame
// layout.
class Dumper {
 public:
  explicit Dumper(bool bindings) : bindings_(bindings) {}
  std::string out;

  void expr(const Expr* e);
  void stmt(const Stmt* s);

 private:
  // Each element gets a leading space, so callers write their head with no trailing space:
  // "(tuple" then " a b" then ")".
  void list(const Slice<Expr*>& items) {
    for (const Expr* e : items) {
      out += ' ';
      expr(e);
    }
  }
  // Prints " (head s1 s2)" with statements inline, e.g. " (then (pass))"; an empty body gives "
  // (head)".
  void block(const char* head, const Slice<Stmt*>& body) {
    out += " (";
    out += head;
    for (const Stmt* s : body) {
      out += ' ';
      stmt(s);
    }
    out += ')';
  }
  // An absent slice part prints as '_', so x[:2] becomes "(slice x _ 2 _)".
  void opt(const Expr* e) {
    if (e == nullptr) {
      out += '_';
    } else {
      expr(e);
    }
  }
  void quoted(std::string_view text);
  void binding(const Binding& b);
  void ident(const Ident* id) {
    out += id->name;
    if (bindings_) binding(id->binding);
  }
  void function(const Function* fn);
  void literal(const Expr* e);

  bool bindings_;
};

// Escapes quote and backslash, writes \n and \t, and writes other control bytes and DEL as \x plus
// two lowercase hex digits (byte 0x01 gives \x01). Bytes from 0x80 upward are copied, so UTF-8
// passes through unchanged.
void Dumper::quoted(std::string_view text) {
  out += '"';
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20 || u == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", u);
      out += buf;
    } else {
      out += c;  // printable ASCII and UTF-8 as is
    }
  }
  out += '"';
}

// The tags follow Scope's declaration order, from Unresolved through Universal. An unresolved name
// gets "#?" with no index; Local slot 3 gives "#L3".
void Dumper::binding(const Binding& b) {
  static constexpr const char* kTags[] = {"?", "L", "C", "F", "G", "P", "U"};
  out += '#';
  out += kTags[static_cast<int>(b.scope)];
  if (b.scope != Scope::Unresolved) out += std::to_string(b.index);
}

// Called only for Int, Float and String, so the default case treats the node as a StringLit. A big
// int prints its base and raw digits, e.g. "(bigint 16 ff)".
void Dumper::literal(const Expr* e) {
  switch (e->kind) {
    case ExprKind::Int: {
      auto* i = e->as<IntLit>();
      if (!i->big) {
        out += std::to_string(i->value);
      } else {
        out += "(bigint " + std::to_string(i->base) + " " + std::string(i->digits) + ")";
      }
      return;
    }
    case ExprKind::Float: {
      char buf[64];
      // With no format argument, to_chars writes the shortest text that reads back as the same
      // double; r.ptr marks the end of that text.
      auto r = std::to_chars(buf, buf + sizeof buf, e->as<FloatLit>()->value);
      out += "(float ";
      out.append(buf, r.ptr);
      out += ')';
      return;
    }
    default:
      return quoted(e->as<StringLit>()->value);
  }
}

// Prints the parameters space-separated inside " (...)", then an optional " -> T". For example,
// def f(a, *, b=1) gives " (a * b=1)". Each parameter's annotation follows ':' and its default
// follows '='.
void Dumper::function(const Function* fn) {
  out += " (";
  bool first = true;
  for (const Param& p : fn->params) {
    if (!first) out += ' ';
    first = false;
    switch (p.kind) {
      case ParamKind::StarMarker:
        out += '*';
        // This continue moves on to the next parameter. It skips ident, because markers have a
        // null name.
        continue;
      case ParamKind::SlashMarker:
        out += '/';
        continue;
      case ParamKind::Args:
        out += '*';
        break;
      case ParamKind::Kwargs:
        out += "**";
        break;
      case ParamKind::Normal:
        break;
    }
    ident(p.name);
    if (p.type != nullptr) {
      out += ':';
      expr(p.type);
    }
    if (p.default_value != nullptr) {
      out += '=';
      expr(p.default_value);
    }
  }
  out += ')';
  if (fn->return_type != nullptr) {
    out += " -> ";
    expr(fn->return_type);
  }
  // The frame layout reads, for example, " [locals=2 cell=0 free=x#C1]": each free variable shows
  // where the creating frame holds its cell.
  if (!bindings_) return;
  out += " [locals=" + std::to_string(fn->scope.num_locals);
  for (uint32_t c : fn->scope.cells) out += " cell=" + std::to_string(c);
  for (const FreeVar& f : fn->scope.freevars) {
    out += " free=";
    out += f.name;
    binding(f.outer);
  }
  out += ']';
}

void Dumper::expr(const Expr* e) {
  switch (e->kind) {
    case ExprKind::Ident:
      return ident(e->as<Ident>());
    case ExprKind::Int:
    case ExprKind::Float:
    case ExprKind::String:
      return literal(e);
    // Unlike a tuple, a list has no head word, so its first element gets no space: "[a b]".
    case ExprKind::List: {
      out += '[';
      bool first = true;
      for (const Expr* x : e->as<ListExpr>()->elems) {
        if (!first) out += ' ';
        first = false;
        expr(x);
      }
      out += ']';
      return;
    }
    case ExprKind::Tuple:
      out += "(tuple";
      list(e->as<TupleExpr>()->elems);
      out += ')';
      return;
    case ExprKind::Dict:
      out += "(dict";
      for (const DictEntry& d : e->as<DictExpr>()->entries) {
        out += " (";
        expr(d.key);
        out += ' ';
        expr(d.value);
        out += ')';
      }
      out += ')';
      return;
    case ExprKind::Comp: {
      auto* c = e->as<CompExpr>();
      // A dict comprehension prints both key and value; each clause prints as "(for vars iter)" or
      // "(if cond)".
      out += c->is_dict ? "(dictcomp " : "(listcomp ";
      expr(c->body);
      if (c->value != nullptr) {
        out += ' ';
        expr(c->value);
      }
      for (const CompClause& cl : c->clauses) {
        out += cl.is_for ? " (for " : " (if ";
        if (cl.is_for) {
          expr(cl.vars);
          out += ' ';
        }
        expr(cl.expr);
        out += ')';
      }
      out += ')';
      return;
    }
    case ExprKind::Unary: {
      auto* u = e->as<UnaryExpr>();
      out += '(';
      out += kUnary[static_cast<int>(u->op)];
      out += ' ';
      expr(u->operand);
      out += ')';
      return;
    }
    case ExprKind::Binary: {
      auto* b = e->as<BinaryExpr>();
      out += '(';
      out += kBinary[static_cast<int>(b->op)];
      out += ' ';
      expr(b->lhs);
      out += ' ';
      expr(b->rhs);
      out += ')';
      return;
    }
    case ExprKind::Cond: {
      auto* c = e->as<CondExpr>();
      out += "(if ";
      expr(c->cond);
      out += ' ';
      expr(c->then_expr);
      out += ' ';
      expr(c->else_expr);
      out += ')';
      return;
    }
    // function() supplies the leading space and the parameter list, so lambda x: x prints "(lambda
    // (x) x)".
    case ExprKind::Lambda: {
      const Function* fn = e->as<LambdaExpr>()->fn;
      out += "(lambda";
      function(fn);
      out += ' ';
      expr(fn->lambda_body);
      out += ')';
      return;
    }
    // Positional arguments print bare. Named, star and double-star arguments are wrapped as "(= k
    // v)", "(* v)" and "(** v)".
    case ExprKind::Call: {
      auto* c = e->as<CallExpr>();
      out += "(call ";
      expr(c->callee);
      for (const Arg& a : c->args) {
        out += ' ';
        switch (a.kind) {
          case ArgKind::Positional:
            expr(a.value);
            // This continue moves on to the next argument, so a bare positional value gets no
            // closing paren.
            continue;
          case ArgKind::Named:
            out += "(= ";
            out += a.name;
            out += ' ';
            break;
          case ArgKind::Star:
            out += "(* ";
            break;
          case ArgKind::StarStar:
            out += "(** ";
            break;
        }
        expr(a.value);
        out += ')';
      }
      out += ')';
      return;
    }
    case ExprKind::Dot:
      out += "(. ";
      expr(e->as<DotExpr>()->object);
      out += ' ';
      out += e->as<DotExpr>()->name;
      out += ')';
      return;
    // The `several` flag is not printed, so x[a, b] and x[(a, b)] both print with a "(tuple a b)"
    // index.
    case ExprKind::Index:
      out += "(index ";
      expr(e->as<IndexExpr>()->object);
      out += ' ';
      expr(e->as<IndexExpr>()->index);
      out += ')';
      return;
    case ExprKind::Slice: {
      auto* s = e->as<SliceExpr>();
      out += "(slice ";
      expr(s->object);
      for (const Expr* part : {s->lo, s->hi, s->step}) {
        out += ' ';
        opt(part);
      }
      out += ')';
      return;
    }
  }
}

void Dumper::stmt(const Stmt* s) {
  switch (s->kind) {
    case StmtKind::Expr:
      // An expression statement prints as its bare expression.
      return expr(s->as<ExprStmt>()->expr);
    case StmtKind::Assign:
      out += "(= ";
      expr(s->as<AssignStmt>()->target);
      out += ' ';
      expr(s->as<AssignStmt>()->value);
      out += ')';
      return;
    case StmtKind::AugAssign: {
      auto* a = s->as<AugAssignStmt>();
      // x += 1 prints as "(+= x 1)".
      out += '(';
      out += kBinary[static_cast<int>(a->op)];
      out += "= ";
      expr(a->target);
      out += ' ';
      expr(a->value);
      out += ')';
      return;
    }
    // The body statements follow the signature inline, e.g. "(def f (x) (return x))".
    case StmtKind::Def: {
      auto* d = s->as<DefStmt>();
      out += "(def ";
      ident(d->name);
      function(d->fn);
      for (const Stmt* b : d->fn->body) {
        out += ' ';
        stmt(b);
      }
      out += ')';
      return;
    }
    case StmtKind::If: {
      auto* i = s->as<IfStmt>();
      // An elif is a nested If inside else_body; the marker shows it as "(if c (then ...) (else
      // (elif d (then ...))))".
      out += i->is_elif ? "(elif " : "(if ";
      expr(i->cond);
      block("then", i->then_body);
      // The else block is omitted entirely when it is empty, rather than printed as " (else)".
      if (!i->else_body.empty()) block("else", i->else_body);
      out += ')';
      return;
    }
    case StmtKind::For: {
      auto* f = s->as<ForStmt>();
      out += "(for ";
      expr(f->vars);
      out += ' ';
      expr(f->iter);
      block("do", f->body);
      out += ')';
      return;
    }
    case StmtKind::Return:
      out += "(return";
      if (s->as<ReturnStmt>()->value != nullptr) {
        out += ' ';
        expr(s->as<ReturnStmt>()->value);
      }
      out += ')';
      return;
    case StmtKind::Break:
      out += "(break)";
      return;
    case StmtKind::Continue:
      out += "(continue)";
      return;
    case StmtKind::Pass:
      out += "(pass)";
      return;
    // load("m", "a", b = "c") prints as (load "m" (a "a") (b "c")): the local name, then the
    // exported name quoted.
    case StmtKind::Load: {
      auto* l = s->as<LoadStmt>();
      out += "(load ";
      quoted(l->module);
      for (const LoadBinding& b : l->bindings) {
        out += " (";
        ident(b.local);
        out += ' ';
        quoted(b.name);
        out += ')';
      }
      out += ')';
      return;
    }
  }
}

}  // namespace

// Each call uses a fresh Dumper, so output never carries over between calls.
std::string dump_expr(const Expr* expr, bool bindings) {
  Dumper d(bindings);
  d.expr(expr);
  return d.out;
}

std::string dump_stmt(const Stmt* stmt, bool bindings) {
  Dumper d(bindings);
  d.stmt(stmt);
  return d.out;
}

// Statements are joined by '\n' with no trailing newline; a module without statements gives "".
std::string dump_module(const Module& module, bool bindings) {
  std::string out;
  for (const Stmt* s : module.stmts) {
    if (!out.empty()) out += '\n';
    out += dump_stmt(s, bindings);
  }
  return out;
}

}  // namespace starlark::syntax

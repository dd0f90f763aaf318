// The syntax tree of one Starlark module.
//
// Every node, list and decoded literal lives in the Module's arena and is
// trivially destructible; nodes point at each other with raw pointers that
// stay valid as long as the Module. Each node carries the span of source text
// it was parsed from.
//
// Contract between the resolver and the evaluator (established by
// resolve::resolve_module, see resolve/resolver.h):
//  - Every Ident that is read or bound has `binding` set; no name lookup is
//    needed at run time. Ident::binding.scope is never Unresolved after a
//    successful resolve.
//  - Local: `index` is a slot of the current frame. Each function (and the
//    module's top level, for comprehension variables and load bindings) has
//    FunctionScope::num_locals slots. Parameters occupy slots 0..n-1 in the
//    order of Function::params, skipping bare `*` and `/` markers.
//  - Cell: like Local, but the slot is captured by a nested function; the
//    evaluator keeps a cell object in that slot (created at frame entry, for
//    parameters after argument binding) and reads/writes through it.
//    FunctionScope::cells lists those slots.
//  - Free: `index` is into the enclosing closure's captured cells, in the
//    order of FunctionScope::freevars. When a def/lambda is evaluated, each
//    freevars[i].outer names where the cell is found in the frame creating
//    the closure: a Cell slot of that frame or a Free index of its closure.
//  - Global: `index` is into Module::globals (names in slot order); the
//    embedder's pre-bound module variables come first, in the order given.
//  - Predeclared: `index` is into Module::predeclared, the distinct names of
//    the global environment that the module uses; look each up once.
//  - Universal: None (index 0), True (1), False (2), when not rebound.
//  - Comprehensions have no frame of their own: their variables are Local
//    slots of the enclosing function (or the top level), the run
//    CompExpr::first_slot .. first_slot + num_slots - 1. Where one of them is
//    a cell, each run of the comprehension should start with a fresh cell, so
//    closures made by different runs do not share the variable.
//
// Depth: the parser rejects any expression tree taller than kMaxExprHeight and
// any statement nesting deeper than kMaxNesting (parser.h), so walkers over a
// parsed tree may recurse.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "starlark/syntax/arena.h"

namespace starlark::syntax {

// A source position; line and col are 1-based, col counts code points.
struct Pos {
  uint32_t offset = 0;
  uint32_t line = 1;
  uint32_t col = 1;
};

// A half-open source range [start, end).
struct Span {
  Pos start;
  Pos end;
};

enum class Scope : uint8_t {
  Unresolved,   // not yet resolved (or an attribute/keyword name)
  Local,        // a slot of the current frame
  Cell,         // a frame slot holding a cell shared with nested functions
  Free,         // a cell captured from an enclosing function
  Global,       // a module variable
  Predeclared,  // a name of the global environment
  Universal,    // None, True, False
};

struct Binding {
  Scope scope = Scope::Unresolved;
  uint32_t index = 0;
};

enum class ExprKind : uint8_t {
  Ident,   // x
  Int,     // 1, 0x1f
  Float,   // 1.5
  String,  // "abc"
  List,    // [a, b]
  Tuple,   // (a, b) or a, b
  Dict,    // {k: v}
  Comp,    // [x for ...] or {k: v for ...}
  Unary,   // -x
  Binary,  // a + b
  Cond,    // a if c else b
  Lambda,  // lambda x: x
  Call,    // f(x)
  Dot,     // x.f
  Index,   // x[i]
  Slice,   // x[a:b:c]
};

enum class UnaryOp : uint8_t {
  Plus,    // +
  Minus,   // -
  Invert,  // ~
  Not,     // not
};

enum class BinaryOp : uint8_t {
  Or,        // or
  And,       // and
  Eq,        // ==
  Ne,        // !=
  Lt,        // <
  Gt,        // >
  Le,        // <=
  Ge,        // >=
  In,        // in
  NotIn,     // not in
  BitOr,     // |
  BitXor,    // ^
  BitAnd,    // &
  Shl,       // <<
  Shr,       // >>
  Sub,       // -
  Add,       // +
  Mul,       // *
  Div,       // /
  FloorDiv,  // //
  Mod,       // %
};

// The tallest expression tree the parser builds (long operator or suffix
// chains count one level per operator).
inline constexpr int kMaxExprHeight = 1000;

struct Expr {
  ExprKind kind;
  uint16_t height;  // 1 for a leaf, else 1 + the tallest child
  Span span;

  template <typename T>
  T* as() {
    return static_cast<T*>(this);
  }
  template <typename T>
  const T* as() const {
    return static_cast<const T*>(this);
  }
};

struct Ident : Expr {
  static constexpr ExprKind kKind = ExprKind::Ident;
  std::string_view name;
  Binding binding;
};

struct IntLit : Expr {
  static constexpr ExprKind kKind = ExprKind::Int;
  // When `big` is false the value fits `value`. Otherwise `digits` holds the
  // digits in `base` (2, 8, 10 or 16) without prefix, for an
  // arbitrary-precision conversion by the evaluator.
  bool big = false;
  uint8_t base = 10;
  int64_t value = 0;
  std::string_view digits;
};

struct FloatLit : Expr {
  static constexpr ExprKind kKind = ExprKind::Float;
  double value = 0;
};

// Decoded text of a string literal (valid UTF-8).
struct StringLit : Expr {
  static constexpr ExprKind kKind = ExprKind::String;
  // A literal is made only with its place: the evaluation's table of
  // literals is indexed by it unchecked.
  explicit StringLit(uint32_t place) : index(place) {}
  std::string_view value;
  // Its place among the module's string literals, in parse order: an
  // evaluation keeps one string per literal, so that the text is counted
  // and indexed once however often the literal is evaluated.
  const uint32_t index;
};

struct ListExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::List;
  Slice<Expr*> elems;
};

struct TupleExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::Tuple;
  Slice<Expr*> elems;
};

struct DictEntry {
  Expr* key;
  Expr* value;
};

struct DictExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::Dict;
  Slice<DictEntry> entries;
};

struct CompClause {
  bool is_for;  // `for vars in iter` when true, `if cond` otherwise
  Expr* vars;   // the loop target (for); null for `if`
  Expr* expr;   // the iterable (for) or the condition (if)
};

struct CompExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::Comp;
  bool is_dict = false;
  Expr* body = nullptr;       // list element, or dict key
  Expr* value = nullptr;      // dict value; null for a list comprehension
  Slice<CompClause> clauses;  // the first is always a `for`
  uint32_t first_slot = 0;    // the loop variables' frame slots (resolver)
  uint32_t num_slots = 0;
};

struct UnaryExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::Unary;
  UnaryOp op;
  Expr* operand;
};

struct BinaryExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::Binary;
  BinaryOp op;
  Span op_span;
  Expr* lhs;
  Expr* rhs;
};

struct CondExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::Cond;
  Expr* cond;
  Expr* then_expr;
  Expr* else_expr;
};

enum class ArgKind : uint8_t {
  Positional,  // f(x)
  Named,       // f(name = x)
  Star,        // f(*xs)
  StarStar,    // f(**kw)
};

struct Arg {
  ArgKind kind;
  std::string_view name;  // for Named
  Span span;              // the whole argument
  Expr* value;
};

struct CallExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::Call;
  Expr* callee;
  Slice<Arg> args;
  Span lparen;              // the call's own position, for tracebacks
  bool positional = false;  // every argument is a plain positional one
};

struct DotExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::Dot;
  Expr* object;
  std::string_view name;
  Span name_span;
};

struct IndexExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::Index;
  Expr* object;
  Expr* index;           // a TupleExpr for x[a, b]
  bool several = false;  // x[a, b]: the index is a tuple without parentheses
};

struct SliceExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::Slice;
  Expr* object;
  Expr* lo;  // each may be null
  Expr* hi;
  Expr* step;
};

struct Stmt;

enum class ParamKind : uint8_t {
  Normal,       // name, or name = default
  StarMarker,   // bare `*`: the following parameters are keyword-only
  SlashMarker,  // `/`: the preceding parameters are positional-only
  Args,         // *name
  Kwargs,       // **name
};

struct Param {
  ParamKind kind;
  bool keyword_only;  // Normal parameter after `*` or `*args`
  Span span;
  Ident* name;          // null for the markers
  Expr* default_value;  // null when required
  Expr* type;           // annotation, or null
};

struct FreeVar {
  std::string_view name;
  Binding outer;  // Cell or Free in the frame that creates the closure
  Span span;      // first use, for diagnostics
};

// Frame layout of a function body or of the module's top level.
struct FunctionScope {
  uint32_t num_locals = 0;
  Slice<uint32_t> cells;    // local slots that hold cells
  Slice<FreeVar> freevars;  // captured cells, indexed by Free bindings
};

struct Function {
  std::string_view name;  // "lambda" for lambda expressions
  Span span;              // the whole def or lambda
  Span name_span;         // the name after `def`, or the `lambda` keyword
  Slice<Param> params;
  Expr* return_type = nullptr;  // `-> T`, or null
  Slice<Stmt*> body;            // def body; empty for lambda
  Expr* lambda_body = nullptr;  // lambda body; null for def
  // Counts over params, in declaration order: positional (may also be passed
  // by name unless positional-only), then keyword-only.
  uint32_t num_positional = 0;
  uint32_t num_positional_only = 0;
  uint32_t num_keyword_only = 0;
  bool has_args = false;    // *args present
  bool has_kwargs = false;  // **kwargs present
  FunctionScope scope;
};

struct LambdaExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::Lambda;
  Function* fn;
};

enum class StmtKind : uint8_t {
  Expr,       // an expression statement
  Assign,     // targets = value
  AugAssign,  // target op= value
  Def,        // def f(...): ...
  If,         // if/elif/else
  For,        // for vars in iter: ...
  Return,     // return [value]
  Break,      // break
  Continue,   // continue
  Pass,       // pass
  Load,       // load("m", "a", b = "c")
};

struct Stmt {
  StmtKind kind;
  Span span;

  template <typename T>
  T* as() {
    return static_cast<T*>(this);
  }
  template <typename T>
  const T* as() const {
    return static_cast<const T*>(this);
  }
};

struct ExprStmt : Stmt {
  static constexpr StmtKind kKind = StmtKind::Expr;
  Expr* expr;
};

struct AssignStmt : Stmt {
  static constexpr StmtKind kKind = StmtKind::Assign;
  Expr* target;  // Ident, Index, Dot, or Tuple/List of targets
  Expr* value;
};

struct AugAssignStmt : Stmt {
  static constexpr StmtKind kKind = StmtKind::AugAssign;
  BinaryOp op;
  Span op_span;
  Expr* target;  // Ident, Index or Dot
  Expr* value;
};

struct DefStmt : Stmt {
  static constexpr StmtKind kKind = StmtKind::Def;
  Ident* name;  // bound by the statement
  Function* fn;
};

struct IfStmt : Stmt {
  static constexpr StmtKind kKind = StmtKind::If;
  bool is_elif = false;  // this If is the `elif` branch of its parent
  Expr* cond;
  Slice<Stmt*> then_body;
  Slice<Stmt*> else_body;  // an `elif` is one nested IfStmt
};

struct ForStmt : Stmt {
  static constexpr StmtKind kKind = StmtKind::For;
  Expr* vars;
  Expr* iter;
  Slice<Stmt*> body;
};

struct ReturnStmt : Stmt {
  static constexpr StmtKind kKind = StmtKind::Return;
  Expr* value;  // null for a bare return
};

struct SimpleStmt : Stmt {};  // Break, Continue, Pass

struct LoadBinding {
  Ident* local;           // the bound name
  std::string_view name;  // the name exported by the loaded module
  Span span;
};

struct LoadStmt : Stmt {
  static constexpr StmtKind kKind = StmtKind::Load;
  std::string_view module;
  Span module_span;
  Slice<LoadBinding> bindings;
};

// A parsed module: owns the arena holding its tree, and copies of its
// source text and file name (diagnostics quote them).
struct Module {
  Arena arena;
  std::string file_name;
  std::string source;
  Slice<Stmt*> stmts;
  uint32_t num_strings = 0;  // string literals (StringLit::index)
  // Filled by the resolver.
  FunctionScope top;                          // top-level frame
  std::vector<std::string_view> globals;      // module variables by slot
  std::vector<std::string_view> predeclared;  // global-environment names used
};

}  // namespace starlark::syntax

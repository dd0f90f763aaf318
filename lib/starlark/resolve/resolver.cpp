// Name resolution. Each frame (a def, a lambda, or the module's top level)
// first collects every name bound directly in its body, so a use anywhere in
// the body sees the binding even when it appears later in the text. Uses are
// then resolved in order, looking through the active comprehension blocks and
// locals of the current frame, then of the enclosing frames (capturing a
// cell), then module variables, universal constants and predeclared names.
//
// A local slot becomes a cell when a nested function captures it; the uses of
// that slot seen earlier are patched from Local to Cell when the frame ends.
// Recursion follows statement nesting and expression height, both bounded by
// the parser.
#include "starlark/resolve/resolver.h"

#include <string>
#include <unordered_map>

#include "native_stack/native_stack.h"
#include "starlark/syntax/errors.h"

namespace starlark::resolve {
namespace {

using namespace starlark::syntax;
namespace errors = starlark::syntax::errors;

using NameMap = std::unordered_map<std::string_view, uint32_t>;

struct Frame {
  Frame* parent = nullptr;
  FunctionScope* scope = nullptr;
  NameMap locals;              // names bound in the body (not for the top level)
  std::vector<NameMap> comps;  // active comprehension blocks, innermost last
  uint32_t num_locals = 0;
  std::vector<bool> is_cell;
  std::vector<Ident*> local_refs;  // every Ident bound Local in this frame
  std::vector<FreeVar> freevars;
  NameMap free_index;

  uint32_t new_slot() {
    is_cell.push_back(false);
    return num_locals++;
  }
  // The slot `name` denotes in this frame, or -1.
  int64_t find(std::string_view name) const {
    for (auto it = comps.rbegin(); it != comps.rend(); ++it) {
      auto found = it->find(name);
      if (found != it->end()) return found->second;
    }
    auto found = locals.find(name);
    return found == locals.end() ? -1 : static_cast<int64_t>(found->second);
  }
};

class Resolver {
 public:
  Resolver(Module& module, const Environment& env, const Dialect& dialect)
      : module_(module), env_(env), dialect_(dialect) {}

  std::optional<Error> run();

 private:
  bool failed() const { return error_.has_value(); }
  void fail(std::string message, Span span) {
    if (!error_) error_ = Error{std::move(message), span};
  }

  // Collecting the names a frame binds.
  void collect_globals(const Slice<Stmt*>& body);
  void bind_global(Ident* id, bool augmented);
  void collect_locals(Frame& frame, const Slice<Stmt*>& body);
  void collect_target(Frame* frame, Expr* target);

  // Resolving.
  void resolve_stmts(const Slice<Stmt*>& body);
  void resolve_stmt(Stmt* s);
  void resolve_expr(Expr* e);
  void resolve_comp(CompExpr* c);
  void resolve_function(Function* fn);
  void use(Ident* id);
  Binding capture(Frame* owner, uint32_t slot, std::string_view name, Span span);
  void finish_frame(Frame& frame);
  void set_local(Frame& frame, Ident* id, uint32_t slot) {
    id->binding = Binding{Scope::Local, slot};
    frame.local_refs.push_back(id);
  }

  Module& module_;
  const Environment& env_;
  const Dialect& dialect_;
  std::optional<Error> error_;
  Frame* frame_ = nullptr;
  NameMap globals_;
  std::unordered_map<std::string_view, uint32_t> global_line_;  // first binding line
  NameMap predeclared_;
};

std::optional<Error> Resolver::run() {
  for (const std::string& name : env_.module_vars) {
    std::string_view stored = module_.arena.copy(name);
    if (globals_.emplace(stored, module_.globals.size()).second) module_.globals.push_back(stored);
  }
  collect_globals(module_.stmts);
  if (failed()) return error_;
  Frame top;
  top.scope = &module_.top;
  frame_ = &top;
  resolve_stmts(module_.stmts);
  finish_frame(top);
  return error_;
}

// Top-level bindings are module variables, in order of first binding.
void Resolver::bind_global(Ident* id, bool augmented) {
  auto [it, added] = globals_.emplace(id->name, module_.globals.size());
  if (added) module_.globals.push_back(id->name);
  auto [line, first] = global_line_.emplace(id->name, id->span.start.line);
  if (!first && !dialect_.allow_global_reassign) {
    fail(augmented ? errors::aug_global(id->name)
                   : errors::global_reassign(id->name, std::to_string(line->second)),
         id->span);
  }
}

void Resolver::collect_globals(const Slice<Stmt*>& body) {
  for (Stmt* s : body) {
    switch (s->kind) {
      case StmtKind::Assign:
        collect_target(nullptr, s->as<AssignStmt>()->target);
        break;
      case StmtKind::AugAssign: {
        Expr* t = s->as<AugAssignStmt>()->target;
        if (t->kind == ExprKind::Ident) bind_global(t->as<Ident>(), true);
        break;
      }
      case StmtKind::Def:
        bind_global(s->as<DefStmt>()->name, false);
        break;
      case StmtKind::For:
        collect_target(nullptr, s->as<ForStmt>()->vars);
        collect_globals(s->as<ForStmt>()->body);
        break;
      case StmtKind::If:
        collect_globals(s->as<IfStmt>()->then_body);
        collect_globals(s->as<IfStmt>()->else_body);
        break;
      case StmtKind::Load:
        for (const LoadBinding& b : s->as<LoadStmt>()->bindings) bind_global(b.local, false);
        break;
      default:
        break;
    }
  }
}

// Binds the names of an assignment target: as locals of `frame`, or as module
// variables when `frame` is null.
void Resolver::collect_target(Frame* frame, Expr* target) {
  if (target->kind == ExprKind::Ident) {
    Ident* id = target->as<Ident>();
    if (frame == nullptr) return bind_global(id, false);
    if (!frame->locals.count(id->name)) frame->locals.emplace(id->name, frame->new_slot());
    return;
  }
  Slice<Expr*> elems;
  if (target->kind == ExprKind::Tuple) elems = target->as<TupleExpr>()->elems;
  if (target->kind == ExprKind::List) elems = target->as<ListExpr>()->elems;
  for (Expr* e : elems) collect_target(frame, e);
}

void Resolver::collect_locals(Frame& frame, const Slice<Stmt*>& body) {
  for (Stmt* s : body) {
    switch (s->kind) {
      case StmtKind::Assign:
        collect_target(&frame, s->as<AssignStmt>()->target);
        break;
      case StmtKind::AugAssign:
        collect_target(&frame, s->as<AugAssignStmt>()->target);
        break;
      case StmtKind::Def:
        collect_target(&frame, s->as<DefStmt>()->name);
        break;
      case StmtKind::For:
        collect_target(&frame, s->as<ForStmt>()->vars);
        collect_locals(frame, s->as<ForStmt>()->body);
        break;
      case StmtKind::If:
        collect_locals(frame, s->as<IfStmt>()->then_body);
        collect_locals(frame, s->as<IfStmt>()->else_body);
        break;
      default:
        break;
    }
  }
}

void Resolver::resolve_stmts(const Slice<Stmt*>& body) {
  for (Stmt* s : body) {
    if (failed()) return;
    resolve_stmt(s);
  }
}

void Resolver::resolve_stmt(Stmt* s) {
  switch (s->kind) {
    case StmtKind::Expr:
      return resolve_expr(s->as<ExprStmt>()->expr);
    case StmtKind::Assign:
      resolve_expr(s->as<AssignStmt>()->value);
      return resolve_expr(s->as<AssignStmt>()->target);
    case StmtKind::AugAssign:
      resolve_expr(s->as<AugAssignStmt>()->target);
      return resolve_expr(s->as<AugAssignStmt>()->value);
    case StmtKind::Def: {
      auto* d = s->as<DefStmt>();
      resolve_function(d->fn);
      return use(d->name);
    }
    case StmtKind::If: {
      auto* i = s->as<IfStmt>();
      resolve_expr(i->cond);
      resolve_stmts(i->then_body);
      return resolve_stmts(i->else_body);
    }
    case StmtKind::For: {
      auto* f = s->as<ForStmt>();
      resolve_expr(f->iter);
      resolve_expr(f->vars);
      return resolve_stmts(f->body);
    }
    case StmtKind::Return:
      if (s->as<ReturnStmt>()->value != nullptr) resolve_expr(s->as<ReturnStmt>()->value);
      return;
    case StmtKind::Load:
      for (const LoadBinding& b : s->as<LoadStmt>()->bindings) use(b.local);
      return;
    default:
      return;
  }
}

void Resolver::resolve_expr(Expr* e) {
  if (failed()) return;
  // A thread with a small stack may not hold the tallest tree the parser takes.
  if (native_stack::low()) return fail(errors::too_deep(), e->span);
  switch (e->kind) {
    case ExprKind::Ident:
      return use(e->as<Ident>());
    case ExprKind::Int:
    case ExprKind::Float:
    case ExprKind::String:
      return;
    case ExprKind::List:
      for (Expr* x : e->as<ListExpr>()->elems) resolve_expr(x);
      return;
    case ExprKind::Tuple:
      for (Expr* x : e->as<TupleExpr>()->elems) resolve_expr(x);
      return;
    case ExprKind::Dict:
      for (const DictEntry& d : e->as<DictExpr>()->entries) {
        resolve_expr(d.key);
        resolve_expr(d.value);
      }
      return;
    case ExprKind::Comp:
      return resolve_comp(e->as<CompExpr>());
    case ExprKind::Unary:
      return resolve_expr(e->as<UnaryExpr>()->operand);
    case ExprKind::Binary:
      resolve_expr(e->as<BinaryExpr>()->lhs);
      return resolve_expr(e->as<BinaryExpr>()->rhs);
    case ExprKind::Cond:
      resolve_expr(e->as<CondExpr>()->cond);
      resolve_expr(e->as<CondExpr>()->then_expr);
      return resolve_expr(e->as<CondExpr>()->else_expr);
    case ExprKind::Lambda:
      return resolve_function(e->as<LambdaExpr>()->fn);
    case ExprKind::Call:
      resolve_expr(e->as<CallExpr>()->callee);
      for (const Arg& a : e->as<CallExpr>()->args) resolve_expr(a.value);
      return;
    case ExprKind::Dot:
      return resolve_expr(e->as<DotExpr>()->object);
    case ExprKind::Index:
      resolve_expr(e->as<IndexExpr>()->object);
      return resolve_expr(e->as<IndexExpr>()->index);
    case ExprKind::Slice: {
      auto* s = e->as<SliceExpr>();
      resolve_expr(s->object);
      for (Expr* part : {s->lo, s->hi, s->step}) {
        if (part != nullptr) resolve_expr(part);
      }
      return;
    }
  }
}

// The first iterable is resolved outside the comprehension's block; the
// loop variables of every clause are visible to everything else in it.
void Resolver::resolve_comp(CompExpr* c) {
  resolve_expr(c->clauses[0].expr);
  NameMap block;
  Frame scratch;
  for (const CompClause& cl : c->clauses) {
    if (cl.is_for) collect_target(&scratch, cl.vars);
  }
  uint32_t base = frame_->num_locals;
  c->first_slot = base;
  c->num_slots = scratch.num_locals;
  for (const auto& [name, slot] : scratch.locals) block.emplace(name, base + slot);
  for (uint32_t i = 0; i < scratch.num_locals; ++i) frame_->new_slot();
  frame_->comps.push_back(std::move(block));
  for (uint32_t i = 0; i < c->clauses.size; ++i) {
    const CompClause& cl = c->clauses[i];
    if (cl.is_for) resolve_expr(cl.vars);
    if (i > 0) resolve_expr(cl.expr);
  }
  resolve_expr(c->body);
  if (c->value != nullptr) resolve_expr(c->value);
  frame_->comps.pop_back();
}

// Defaults and annotations belong to the enclosing frame; the body gets a
// frame of its own whose first slots are the parameters.
void Resolver::resolve_function(Function* fn) {
  for (const Param& p : fn->params) {
    if (p.default_value != nullptr) resolve_expr(p.default_value);
    if (p.type != nullptr) resolve_expr(p.type);
  }
  if (fn->return_type != nullptr) resolve_expr(fn->return_type);
  if (failed()) return;
  Frame frame;
  frame.parent = frame_;
  frame.scope = &fn->scope;
  for (const Param& p : fn->params) {
    if (p.name == nullptr) continue;
    uint32_t slot = frame.new_slot();
    frame.locals.emplace(p.name->name, slot);
    set_local(frame, p.name, slot);
  }
  collect_locals(frame, fn->body);
  frame_ = &frame;
  if (fn->lambda_body != nullptr) {
    resolve_expr(fn->lambda_body);
  } else {
    resolve_stmts(fn->body);
  }
  frame_ = frame.parent;
  finish_frame(frame);
}

void Resolver::use(Ident* id) {
  if (failed()) return;
  int64_t slot = frame_->find(id->name);
  if (slot >= 0) return set_local(*frame_, id, static_cast<uint32_t>(slot));
  for (Frame* owner = frame_->parent; owner != nullptr; owner = owner->parent) {
    slot = owner->find(id->name);
    if (slot >= 0) {
      id->binding = capture(owner, static_cast<uint32_t>(slot), id->name, id->span);
      return;
    }
  }
  if (auto g = globals_.find(id->name); g != globals_.end()) {
    id->binding = Binding{Scope::Global, g->second};
    return;
  }
  static constexpr std::string_view kUniversal[] = {"None", "True", "False"};
  for (uint32_t i = 0; i < 3; ++i) {
    if (id->name == kUniversal[i]) {
      id->binding = Binding{Scope::Universal, i};
      return;
    }
  }
  if (env_.is_predeclared && env_.is_predeclared(id->name)) {
    auto [it, added] = predeclared_.emplace(id->name, module_.predeclared.size());
    if (added) module_.predeclared.push_back(id->name);
    id->binding = Binding{Scope::Predeclared, it->second};
    return;
  }
  fail(errors::undefined(id->name), id->span);
}

// Makes slot `slot` of `owner` a cell and threads it as a free variable
// through every frame from owner's child down to the current one.
Binding Resolver::capture(Frame* owner, uint32_t slot, std::string_view name, Span span) {
  owner->is_cell[slot] = true;
  std::vector<Frame*> path;
  for (Frame* f = frame_; f != owner; f = f->parent) path.push_back(f);
  Binding outer{Scope::Cell, slot};
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    Frame* f = *it;
    auto [entry, added] = f->free_index.emplace(name, f->freevars.size());
    if (added) f->freevars.push_back(FreeVar{name, outer, span});
    outer = Binding{Scope::Free, entry->second};
  }
  return outer;
}

void Resolver::finish_frame(Frame& frame) {
  for (Ident* id : frame.local_refs) {
    if (frame.is_cell[id->binding.index]) id->binding.scope = Scope::Cell;
  }
  std::vector<uint32_t> cells;
  for (uint32_t i = 0; i < frame.num_locals; ++i) {
    if (frame.is_cell[i]) cells.push_back(i);
  }
  frame.scope->num_locals = frame.num_locals;
  frame.scope->cells = module_.arena.copy(cells);
  frame.scope->freevars = module_.arena.copy(frame.freevars);
}

}  // namespace

std::optional<Error> resolve_module(Module& module, const Environment& env,
                                    const Dialect& dialect) {
  Resolver resolver(module, env, dialect);
  return resolver.run();
}

}  // namespace starlark::resolve

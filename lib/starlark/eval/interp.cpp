// Expression evaluation, assignment and statement execution.
#include "starlark/eval/interp.h"

#include "starlark/eval/types.h"

namespace starlark {

using namespace syntax;

namespace {

// The state of one running function body or of the module's top level.
struct Locals {
  Value* slots;
  FunctionObj* closure;  // null at top level
  ModuleEnv* env;
  std::string_view name;
  Value result;  // the return value
};

enum class Flow { Normal, Break, Continue, Return };

[[noreturn]] void locate(EvalError& e, const Span& s) {
  if (!e.located) {
    e.span = s;
    e.located = true;
  }
  throw;
}

class Eval {
 public:
  explicit Eval(Thread& t) : t_(t), h_(t.heap) {}

  Value eval(const Expr* e, Locals& L);
  Flow exec(const Slice<Stmt*>& body, Locals& L);
  Flow exec_stmt(const Stmt* s, Locals& L);
  void assign(const Expr* target, Value v, Locals& L);

 private:
  Value ident(const Ident* id, Locals& L);
  void bind(const Ident* id, Value v, Locals& L);
  Value literal_int(const IntLit* e);
  Value call(const CallExpr* e, Locals& L);
  Value dot(const DotExpr* e, Locals& L);
  Value comprehension(const CompExpr* e, Locals& L);
  void comp_clause(const CompExpr* e, uint32_t i, Value out, Locals& L);
  Value lambda(const Function* fn, Locals& L);
  void aug_assign(const AugAssignStmt* s, Locals& L);
  Flow for_loop(const ForStmt* s, Locals& L);

  Thread& t_;
  Heap& h_;
  std::vector<Value> argbuf_;  // positional arguments of calls in progress
  std::vector<NamedArg> namedbuf_;
};

Value Eval::ident(const Ident* id, Locals& L) {
  const Binding& b = id->binding;
  Value v;
  switch (b.scope) {
    case Scope::Local: v = L.slots[b.index]; break;
    case Scope::Cell: v = as_cell(L.slots[b.index])->v; break;
    case Scope::Free: v = L.closure->free[b.index]->v; break;
    case Scope::Global:
      v = L.env->globals[b.index];
      if (v.tag == Tag::Unbound) fail("global variable " + std::string(id->name) + " referenced before assignment");
      return v;
    case Scope::Predeclared: return L.env->predeclared[b.index];
    case Scope::Universal:
      return b.index == 0 ? Value::none() : Value::boolean(b.index == 1);
    default: fail(err::undefined(id->name));
  }
  if (v.tag == Tag::Unbound) fail(err::local_before_assignment(id->name));
  return v;
}

void Eval::bind(const Ident* id, Value v, Locals& L) {
  const Binding& b = id->binding;
  switch (b.scope) {
    case Scope::Local: L.slots[b.index] = v; return;
    case Scope::Cell: as_cell(L.slots[b.index])->v = v; return;
    case Scope::Free: L.closure->free[b.index]->v = v; return;
    case Scope::Global: L.env->globals[b.index] = v; return;
    default: fail("cannot assign to " + std::string(id->name));
  }
}

Value Eval::literal_int(const IntLit* e) {
  if (!e->big) return Value::integer(e->value);
  BigInt r = 0;
  for (char c : e->digits) {
    if (c == '_') continue;
    int d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    r = r * e->base + d;
  }
  return h_.big(std::move(r));
}

Value Eval::eval(const Expr* e, Locals& L) {
  switch (e->kind) {
    case ExprKind::Ident:
      try {
        return ident(e->as<Ident>(), L);
      } catch (EvalError& x) {
        locate(x, e->span);
      }
    case ExprKind::Int: return literal_int(e->as<IntLit>());
    case ExprKind::Float: return Value::real(e->as<FloatLit>()->value);
    case ExprKind::String: return h_.borrowed_str(e->as<StringLit>()->value);
    case ExprKind::Bytes: return h_.borrowed_str(e->as<BytesLit>()->value);
    case ExprKind::List:
    case ExprKind::Tuple: {
      const auto& elems = e->kind == ExprKind::List ? e->as<ListExpr>()->elems : e->as<TupleExpr>()->elems;
      std::vector<Value> items;
      items.reserve(elems.size);
      for (Expr* x : elems) items.push_back(eval(x, L));
      return e->kind == ExprKind::List ? h_.list(std::move(items)) : h_.tuple(std::move(items));
    }
    case ExprKind::Dict: {
      Value d = h_.dict();
      DictObj* dict = as_dict(d);
      for (const DictEntry& en : e->as<DictExpr>()->entries) {
        Value k = eval(en.key, L);
        Value v = eval(en.value, L);
        try {
          uint64_t hk = hash(k);
          if (dict->find(k, hk) >= 0) fail("duplicate key: " + repr(k));
          dict->insert_new(k, v, hk);
        } catch (EvalError& x) {
          locate(x, en.key->span);
        }
      }
      return d;
    }
    case ExprKind::Comp: return comprehension(e->as<CompExpr>(), L);
    case ExprKind::Unary: {
      const UnaryExpr* u = e->as<UnaryExpr>();
      Value x = eval(u->operand, L);
      try {
        return unary(h_, u->op, x);
      } catch (EvalError& err) {
        locate(err, e->span);
      }
    }
    case ExprKind::Binary: {
      const BinaryExpr* b = e->as<BinaryExpr>();
      Value x = eval(b->lhs, L);
      if (b->op == BinaryOp::Or) return truth(x) ? x : eval(b->rhs, L);
      if (b->op == BinaryOp::And) return truth(x) ? eval(b->rhs, L) : x;
      Value y = eval(b->rhs, L);
      if (x.tag == Tag::Int && y.tag == Tag::Int) {
        int64_t r;
        switch (b->op) {
          case BinaryOp::Add: if (!__builtin_add_overflow(x.i, y.i, &r)) return Value::integer(r); break;
          case BinaryOp::Sub: if (!__builtin_sub_overflow(x.i, y.i, &r)) return Value::integer(r); break;
          case BinaryOp::Lt: return Value::boolean(x.i < y.i);
          case BinaryOp::Gt: return Value::boolean(x.i > y.i);
          case BinaryOp::Le: return Value::boolean(x.i <= y.i);
          case BinaryOp::Ge: return Value::boolean(x.i >= y.i);
          case BinaryOp::Eq: return Value::boolean(x.i == y.i);
          case BinaryOp::Ne: return Value::boolean(x.i != y.i);
          default: break;
        }
      }
      try {
        return binary(h_, b->op, x, y);
      } catch (EvalError& err) {
        locate(err, e->span);
      }
    }
    case ExprKind::Cond: {
      const CondExpr* c = e->as<CondExpr>();
      return truth(eval(c->cond, L)) ? eval(c->then_expr, L) : eval(c->else_expr, L);
    }
    case ExprKind::Lambda: return lambda(e->as<LambdaExpr>()->fn, L);
    case ExprKind::Call: return call(e->as<CallExpr>(), L);
    case ExprKind::Dot: return dot(e->as<DotExpr>(), L);
    case ExprKind::Index: {
      const IndexExpr* ix = e->as<IndexExpr>();
      Value x = eval(ix->object, L);
      Value i = eval(ix->index, L);
      try {
        return get_index(h_, x, i);
      } catch (EvalError& err) {
        locate(err, e->span);
      }
    }
    case ExprKind::Slice: {
      const SliceExpr* s = e->as<SliceExpr>();
      Value x = eval(s->object, L);
      Value lo = s->lo ? eval(s->lo, L) : Value();
      Value hi = s->hi ? eval(s->hi, L) : Value();
      Value st = s->step ? eval(s->step, L) : Value();
      try {
        return get_slice(h_, x, lo, hi, st);
      } catch (EvalError& err) {
        locate(err, e->span);
      }
    }
  }
  fail("unknown expression");
}

Value Eval::dot(const DotExpr* e, Locals& L) {
  Value x = eval(e->object, L);
  const Builtin* m = find_method(x, e->name);
  if (!m) {
    try {
      fail(err::no_attr(type_name(x), e->name));
    } catch (EvalError& err) {
      locate(err, e->name_span);
    }
  }
  return Value::object(Tag::Method, h_.make<MethodObj>(m, x));
}

Value Eval::call(const CallExpr* e, Locals& L) {
  // A method call skips creating the bound method object.
  Value fn, self;
  const Builtin* method = nullptr;
  if (e->callee->kind == ExprKind::Dot) {
    const DotExpr* d = e->callee->as<DotExpr>();
    self = eval(d->object, L);
    method = find_method(self, d->name);
    if (!method) {
      try {
        fail(err::no_attr(type_name(self), d->name));
      } catch (EvalError& err) {
        locate(err, d->name_span);
      }
    }
  } else {
    fn = eval(e->callee, L);
  }
  t_.check_stack();
  size_t pos_base = argbuf_.size(), named_base = namedbuf_.size();
  struct Restore {
    Eval* ev;
    size_t p, n;
    ~Restore() {
      ev->argbuf_.resize(p);
      ev->namedbuf_.resize(n);
    }
  } restore{this, pos_base, named_base};
  for (const Arg& a : e->args) {
    try {
      switch (a.kind) {
        case ArgKind::Positional: argbuf_.push_back(eval(a.value, L)); break;
        case ArgKind::Named: namedbuf_.push_back({a.name, eval(a.value, L)}); break;
        case ArgKind::Star: {
          Value xs = eval(a.value, L);
          if (xs.tag == Tag::String || length(xs) < 0)
            fail("argument after * must be iterable, not " + std::string(type_name(xs)));
          for (Value x : to_vector(xs)) argbuf_.push_back(x);
          break;
        }
        case ArgKind::StarStar: {
          Value kw = eval(a.value, L);
          if (kw.tag != Tag::Dict) fail("argument after ** must be a mapping, not " + std::string(type_name(kw)));
          for (auto& en : as_dict(kw)->entries) {
            if (!en.live) continue;
            if (en.key.tag != Tag::String) fail("keywords must be strings, not " + std::string(type_name(en.key)));
            for (size_t k = named_base; k < namedbuf_.size(); k++)
              if (namedbuf_[k].name == sv(en.key)) fail("multiple values for keyword argument \"" + std::string(sv(en.key)) + "\"");
            namedbuf_.push_back({sv(en.key), en.value});
          }
          break;
        }
      }
    } catch (EvalError& err) {
      locate(err, a.span);
    }
  }
  // Copy out: a nested call may grow the buffers.
    size_t np = argbuf_.size() - pos_base, nn = namedbuf_.size() - named_base;
    Value pos[16];
    NamedArg named[8];
    std::vector<Value> bigpos;
    std::vector<NamedArg> bignamed;
    Value* pp = pos;
    NamedArg* nnp = named;
    if (np > 16) { bigpos.assign(argbuf_.begin() + pos_base, argbuf_.end()); pp = bigpos.data(); }
    else std::copy(argbuf_.begin() + pos_base, argbuf_.end(), pos);
    if (nn > 8) { bignamed.assign(namedbuf_.begin() + named_base, namedbuf_.end()); nnp = bignamed.data(); }
    else std::copy(namedbuf_.begin() + named_base, namedbuf_.end(), named);
    argbuf_.resize(pos_base);
    namedbuf_.resize(named_base);
  try {
    if (method) return call_builtin(t_, method, self, pp, np, nnp, nn);
    return call_value(t_, fn, pp, np, nnp, nn);
  } catch (EvalError& err) {
    if (err.located) err.trace.push_back({std::string(L.name), e->span});
    locate(err, e->span);
  }
}

Value Eval::lambda(const Function* fn, Locals& L) {
  std::vector<Value> defaults;
  for (const Param& p : fn->params) {
    if (p.kind == ParamKind::StarMarker || p.kind == ParamKind::SlashMarker) continue;
    defaults.push_back(p.default_value ? eval(p.default_value, L) : unbound());
  }
  std::vector<CellObj*> free;
  for (const FreeVar& fv : fn->scope.freevars) {
    if (fv.outer.scope == Scope::Cell) free.push_back(as_cell(L.slots[fv.outer.index]));
    else free.push_back(L.closure->free[fv.outer.index]);
  }
  return make_function(t_, fn, L.env, std::move(defaults), std::move(free));
}

Value Eval::comprehension(const CompExpr* e, Locals& L) {
  Value out = e->is_dict ? h_.dict() : h_.list();
  comp_clause(e, 0, out, L);
  return out;
}

void Eval::comp_clause(const CompExpr* e, uint32_t i, Value out, Locals& L) {
  if (i == e->clauses.size) {
    if (!e->is_dict) {
      as_list(out)->items.push_back(eval(e->body, L));
      return;
    }
    Value k = eval(e->body, L);
    Value v = eval(e->value, L);
    try {
      set_index(h_, out, k, v);
    } catch (EvalError& err) {
      locate(err, e->body->span);
    }
    return;
  }
  const CompClause& c = e->clauses[i];
  if (!c.is_for) {
    if (truth(eval(c.expr, L))) comp_clause(e, i + 1, out, L);
    return;
  }
  Value xs = eval(c.expr, L);
  try {
    if (length(xs) < 0 || xs.tag == Tag::String) fail_not_iterable(xs);
  } catch (EvalError& err) {
    locate(err, c.expr->span);
  }
  for_each(xs, [&](Value x) {
    t_.tick();
    assign(c.vars, x, L);
    comp_clause(e, i + 1, out, L);
    return true;
  });
}

void Eval::assign(const Expr* target, Value v, Locals& L) {
  switch (target->kind) {
    case ExprKind::Ident: bind(target->as<Ident>(), v, L); return;
    case ExprKind::Index: {
      const IndexExpr* ix = target->as<IndexExpr>();
      Value x = eval(ix->object, L);
      Value i = eval(ix->index, L);
      try {
        set_index(h_, x, i, v);
      } catch (EvalError& err) {
        locate(err, target->span);
      }
      return;
    }
    case ExprKind::List:
    case ExprKind::Tuple: {
      const auto& elems = target->kind == ExprKind::List ? target->as<ListExpr>()->elems
                                                        : target->as<TupleExpr>()->elems;
      std::vector<Value> items;
      try {
        if (v.tag == Tag::String || length(v) < 0)
          fail("got " + std::string(type_name(v)) + " in sequence assignment");
        items = to_vector(v);
        if (items.size() != elems.size)
          fail(std::string(items.size() > elems.size ? "too many" : "too few") +
               " values to unpack (got " + std::to_string(items.size()) + ", want " +
               std::to_string(elems.size) + ")");
      } catch (EvalError& err) {
        locate(err, target->span);
      }
      for (uint32_t k = 0; k < elems.size; k++) assign(elems[k], items[k], L);
      return;
    }
    case ExprKind::Dot: {
      Value x = eval(target->as<DotExpr>()->object, L);
      try {
        fail(std::string(type_name(x)) + " value has no field or method " +
             std::string(target->as<DotExpr>()->name) + " that can be assigned");
      } catch (EvalError& err) {
        locate(err, target->span);
      }
    }
    default: fail("cannot assign to this expression");
  }
}

void Eval::aug_assign(const AugAssignStmt* s, Locals& L) {
  const Expr* tg = s->target;
  auto apply = [&](Value old, Value rhs) -> Value {
    try {
      if (s->op == BinaryOp::Add && old.tag == Tag::List) {
        ListObj* l = as_list(old);
        if (l->frozen) fail(err::frozen("apply += to"));
        if (l->iterating) fail(err::during_iteration("apply += to list"));
        if (rhs.tag == Tag::String || length(rhs) < 0) binary(h_, s->op, old, rhs);
        std::vector<Value> add = to_vector(rhs);
        l->items.insert(l->items.end(), add.begin(), add.end());
        return old;
      }
      return binary(h_, s->op, old, rhs);
    } catch (EvalError& err) {
      locate(err, s->span);
    }
  };
  if (tg->kind == ExprKind::Index) {
    const IndexExpr* ix = tg->as<IndexExpr>();
    Value x = eval(ix->object, L);
    Value i = eval(ix->index, L);
    Value old;
    try {
      old = get_index(h_, x, i);
    } catch (EvalError& err) {
      locate(err, tg->span);
    }
    Value nv = apply(old, eval(s->value, L));
    try {
      set_index(h_, x, i, nv);
    } catch (EvalError& err) {
      locate(err, tg->span);
    }
    return;
  }
  if (tg->kind == ExprKind::Dot) {
    dot(tg->as<DotExpr>(), L);  // fails: no assignable fields exist
    assign(tg, Value(), L);
    return;
  }
  Value old = eval(tg, L);
  bind(tg->as<Ident>(), apply(old, eval(s->value, L)), L);
}

Flow Eval::for_loop(const ForStmt* s, Locals& L) {
  Value xs = eval(s->iter, L);
  try {
    if (length(xs) < 0 || xs.tag == Tag::String) fail_not_iterable(xs);
  } catch (EvalError& err) {
    locate(err, s->iter->span);
  }
  Flow result = Flow::Normal;
  for_each(xs, [&](Value x) {
    t_.tick();
    assign(s->vars, x, L);
    Flow f = exec(s->body, L);
    if (f == Flow::Break) return false;
    if (f == Flow::Return) {
      result = f;
      return false;
    }
    return true;
  });
  return result;
}

Flow Eval::exec(const Slice<Stmt*>& body, Locals& L) {
  for (const Stmt* s : body) {
    Flow f = exec_stmt(s, L);
    if (f != Flow::Normal) return f;
  }
  return Flow::Normal;
}

Flow Eval::exec_stmt(const Stmt* s, Locals& L) {
  try {
    switch (s->kind) {
      case StmtKind::Expr: eval(s->as<ExprStmt>()->expr, L); return Flow::Normal;
      case StmtKind::Assign: {
        const AssignStmt* a = s->as<AssignStmt>();
        assign(a->target, eval(a->value, L), L);
        return Flow::Normal;
      }
      case StmtKind::AugAssign: aug_assign(s->as<AugAssignStmt>(), L); return Flow::Normal;
      case StmtKind::Def: {
        const DefStmt* d = s->as<DefStmt>();
        bind(d->name, lambda(d->fn, L), L);
        return Flow::Normal;
      }
      case StmtKind::If: {
        const IfStmt* i = s->as<IfStmt>();
        return exec(truth(eval(i->cond, L)) ? i->then_body : i->else_body, L);
      }
      case StmtKind::For: return for_loop(s->as<ForStmt>(), L);
      case StmtKind::Return: {
        const ReturnStmt* r = s->as<ReturnStmt>();
        L.result = r->value ? eval(r->value, L) : Value::none();
        return Flow::Return;
      }
      case StmtKind::Break: return Flow::Break;
      case StmtKind::Continue: return Flow::Continue;
      case StmtKind::Pass: return Flow::Normal;
      case StmtKind::Load:
        fail("cannot load " + std::string(s->as<LoadStmt>()->module) +
             ": no module loader is available");
    }
  } catch (EvalError& err) {
    locate(err, s->span);
  }
  return Flow::Normal;
}

}  // namespace

Value exec_module(Thread& t, ModuleEnv& env) {
  const Module& m = *env.module;
  std::vector<Value> slots(m.top.num_locals, unbound());
  for (uint32_t c : m.top.cells) {
    CellObj* cell = t.heap.make<CellObj>();
    slots[c] = Value::object(Tag::Cell, cell);
  }
  Locals L{slots.data(), nullptr, &env, "<module>", Value()};
  char base;
  if (!t.stack_base) t.stack_base = &base;
  Eval ev(t);
  struct Pop {
    Thread& t;
    ~Pop() { t.frames.pop_back(); }
  } pop{t};
  t.frames.push_back({"<module>", nullptr});
  Value last;
  for (const Stmt* s : m.stmts) {
    last = Value::none();
    if (s->kind == StmtKind::Expr) {
      try {
        last = ev.eval(s->as<ExprStmt>()->expr, L);
      } catch (EvalError& err) {
        locate(err, s->span);
      }
    } else {
      ev.exec_stmt(s, L);
    }
  }
  return last;
}

// ---- user function calls ----

Value call_function(Thread& t, FunctionObj* f, const Value* pos, size_t npos,
                    const NamedArg* named, size_t nnamed) {
  const Function* fn = f->fn;
  if (t.frames.size() >= t.max_depth) fail(err::kStackOverflow);
  t.check_stack();
  t.tick();
  uint32_t n = fn->scope.num_locals;
  Value small[16];
  std::vector<Value> big;
  Value* slots = small;
  if (n > 16) {
    big.resize(n);
    slots = big.data();
  }
  for (uint32_t i = 0; i < n; i++) slots[i] = unbound();
  bind_arguments(t, f, slots, pos, npos, named, nnamed);
  for (uint32_t c : fn->scope.cells) {
    CellObj* cell = t.heap.make<CellObj>();
    cell->v = slots[c];
    slots[c] = Value::object(Tag::Cell, cell);
  }
  Locals L{slots, f, f->module, fn->name, Value::none()};
  struct Pop {
    Thread& t;
    ~Pop() { t.frames.pop_back(); }
  } pop{t};
  t.frames.push_back({fn->name, nullptr});
  Eval ev(t);
  Value result;
  if (fn->lambda_body) {
    result = ev.eval(fn->lambda_body, L);
  } else {
    ev.exec(fn->body, L);
    result = L.result;
  }
  if (fn->return_type) check_return_type(t, f, result);
  return result;
}

}  // namespace starlark

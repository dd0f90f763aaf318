// Expression evaluation, assignment and statement execution.
#include "starlark/eval/interp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "native_stack/native_stack.h"
#include "starlark/eval/bulk.h"
#include "starlark/eval/types.h"

namespace starlark {

using namespace syntax;

namespace {

using Locals = Frame;

// An expression of height 1 (a name, a literal, an empty display) reaches no
// safe point, so values held while it is evaluated need no root.
bool leaf(const Expr* e) {
  // Height counts the levels of the expression tree, so height 1 means a node with no
  // subexpressions.
  return e->height == 1;
}

// Links a frame into its thread for the frame's lifetime.
class FramePush {
 public:
  // The destructor also runs while an error unwinds, so `t.top` and `t.depth` always match the
  // frames that are still live. The collector walks that chain of frames.
  FramePush(Thread& t, Frame& f) : t_(t) {
    f.prev = t.top;
    t.top = &f;
    t.depth++;
  }
  ~FramePush() {
    t_.top = t_.top->prev;
    t_.depth--;
  }
  FramePush(const FramePush&) = delete;
  FramePush& operator=(const FramePush&) = delete;

 private:
  Thread& t_;
};

// Tells loops and function bodies how a statement ended. Break and Return stop a `for` loop, and
// Continue only ends the current pass.
enum class Flow { Normal, Break, Continue, Return };

// A vector of trivially copyable items with inline room for N of them, so
// that ordinary calls collect their arguments without allocating.
template <class T, size_t N>
class SmallVec {
 public:
  // Items go into the inline buffer until N are stored. The next push copies them into `heap_`,
  // and from then on every push goes there. For example, with N = 8 the ninth push first moves the
  // eight inline items.
  void push_back(const T& x) {
    if (!big_ && n_ < N) {
      std::memcpy(static_cast<void*>(buf_ + n_ * sizeof(T)), &x, sizeof(T));
    } else {
      if (!big_) {
        heap_.assign(data(), data() + n_);
        big_ = true;
      }
      heap_.push_back(x);
    }
    n_++;
  }
  const T* data() const { return big_ ? heap_.data() : reinterpret_cast<const T*>(buf_); }
  size_t size() const { return n_; }

 private:
  alignas(T) unsigned char buf_[N * sizeof(T)];
  std::vector<T> heap_;
  size_t n_ = 0;
  bool big_ = false;
};

// Keeps the innermost span, the one recorded first, and rethrows the current exception. It must
// therefore be called only from inside a catch handler.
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
  // eval with the commonest leaves (local variables, small int literals)
  // handled inline.
  Value ev(const Expr* e, Locals& L) {
    // When the fast path finds an Unbound variable it falls back to eval, which raises the proper
    // error for that scope.
    if (e->kind == ExprKind::Ident) {
      const Binding& b = e->as<Ident>()->binding;
      if (b.scope == Scope::Local && L.slots[b.index].tag != Tag::Unbound) return L.slots[b.index];
      if (b.scope == Scope::Global && L.env->globals[b.index].tag != Tag::Unbound)
        return L.env->globals[b.index];
    } else if (e->kind == ExprKind::Int && !e->as<IntLit>()->big) {
      return Value::integer(e->as<IntLit>()->value);
    }
    return eval(e, L);
  }
  Flow exec(const Slice<Stmt*>& body, Locals& L);
  Flow exec_stmt(const Stmt* s, Locals& L);
  void assign(const Expr* target, Value v, Locals& L);
  // The start of a statement: a little work, and a safe point.
  void step() {
    // Each statement charges two units of work, then collects if the heap says a collection is
    // due. This is the point where collection can happen between statements.
    h_.work(2);
    if (h_.collection_due()) t_.collect();
  }

 private:
  Value ident(const Ident* id, Locals& L);
  void bind(const Ident* id, Value v, Locals& L);
  Value literal_int(const IntLit* e);
  Value literal_str(const StringLit* e, Locals& L);
  Value call(const CallExpr* e, Locals& L);
  [[gnu::noinline]] Value call_with_names(const CallExpr* e, Locals& L, const Builtin* method,
                                          Value self, Value fn);
  // Evaluates e while `held` stays on the root stack (kept out of eval(),
  // whose frame stays small for the common cases).
  [[gnu::noinline]] Value ev_holding(const Expr* e, Value held, Locals& L) {
    Roots roots(t_);
    roots.push(held);
    return ev(e, L);
  }
  Value sequence(const Expr* e, Locals& L);
  Value dict(const DictExpr* e, Locals& L);
  Value slice(const SliceExpr* e, Locals& L);
  Value dot(const DotExpr* e, Locals& L);
  Value comprehension(const CompExpr* e, Locals& L);
  void comp_clause(const CompExpr* e, uint32_t i, Value out, Locals& L);
  Value lambda(const Function* fn, Locals& L);
  void aug_assign(const AugAssignStmt* s, Locals& L);
  Flow for_loop(const ForStmt* s, Locals& L);

  Thread& t_;
  Heap& h_;
};

// Locals, cells and free variables are checked for Unbound at the end. Globals return early with
// their own message. Predeclared values are not checked. For universal names, index 0 is None, 1
// is True, and any other index is False.
Value Eval::ident(const Ident* id, Locals& L) {
  const Binding& b = id->binding;
  Value v;
  switch (b.scope) {
    case Scope::Local:
      v = L.slots[b.index];
      break;
    case Scope::Cell:
      v = as_cell(L.slots[b.index])->v;
      break;
    case Scope::Free:
      v = L.closure->free[b.index]->v;
      break;
    case Scope::Global:
      v = L.env->globals[b.index];
      if (v.tag == Tag::Unbound) fail(err::global_before_assignment(id->name));
      return v;
    case Scope::Predeclared:
      return L.env->predeclared[b.index];
    case Scope::Universal:
      return b.index == 0 ? Value::none() : Value::boolean(b.index == 1);
    default:
      fail(err::undefined(id->name));
  }
  if (v.tag == Tag::Unbound) fail(err::local_before_assignment(id->name));
  return v;
}

// Predeclared and universal names, and unresolved ones, cannot be assigned and fail here.
void Eval::bind(const Ident* id, Value v, Locals& L) {
  const Binding& b = id->binding;
  switch (b.scope) {
    case Scope::Local:
      L.slots[b.index] = v;
      return;
    case Scope::Cell:
      as_cell(L.slots[b.index])->v = v;
      return;
    case Scope::Free:
      L.closure->free[b.index]->v = v;
      return;
    case Scope::Global:
      L.env->globals[b.index] = v;
      return;
    default:
      fail(err::cannot_assign(id->name));
  }
}

Value Eval::literal_int(const IntLit* e) {
  if (!e->big) return Value::integer(e->value);
  // Estimates the bit length before parsing. For example, 20 hexadecimal digits give 20 × 4 = 80
  // bits. A literal that is clearly too long is rejected without being parsed.
  if (e->digits.size() * std::log2(e->base) > kMaxIntBits + 64)
    fail(err::int_too_large(kMaxIntBits));
  return h_.big(parse_digits(e->digits, e->base));
}

Value Eval::literal_str(const StringLit* e, Locals& L) {
  // exec_module sized the table for every literal of the module.
  std::unique_ptr<StringObj>& so = L.env->strings[e->index];
  // Each literal's string object is created once per module and reused afterwards. It is marked
  // foreign, so the collector leaves it to the module's table.
  if (!so) {
    so = std::make_unique<StringObj>(e->value, -1);
    so->gc_ = Object::kForeign;
  }
  return Value::object(Tag::String, so.get());
}

Value Eval::eval(const Expr* e, Locals& L) {
  // Every level of recursion is checked against the expression stack limit before it descends
  // further.
  t_.check_expr_stack();
  switch (e->kind) {
    case ExprKind::Ident:
      try {
        return ident(e->as<Ident>(), L);
      } catch (EvalError& x) {
        locate(x, e->span);
      }
    case ExprKind::Int:
      return literal_int(e->as<IntLit>());
    case ExprKind::Float:
      return Value::real(e->as<FloatLit>()->value);
    case ExprKind::String:
      return literal_str(e->as<StringLit>(), L);
    case ExprKind::List:
    case ExprKind::Tuple:
      return sequence(e, L);
    case ExprKind::Dict:
      return dict(e->as<DictExpr>(), L);
    case ExprKind::Comp:
      return comprehension(e->as<CompExpr>(), L);
    case ExprKind::Unary: {
      const UnaryExpr* u = e->as<UnaryExpr>();
      Value x = ev(u->operand, L);
      try {
        return unary(h_, u->op, x);
      } catch (EvalError& err) {
        locate(err, e->span);
      }
    }
    case ExprKind::Binary: {
      const BinaryExpr* b = e->as<BinaryExpr>();
      Value x = ev(b->lhs, L);
      // `or` and `and` short-circuit and return one of their operands, not a bool.
      if (b->op == BinaryOp::Or) return truth(x) ? x : ev(b->rhs, L);
      if (b->op == BinaryOp::And) return truth(x) ? ev(b->rhs, L) : x;
      // The left value is held on the root stack while the right side runs, unless the right side
      // is a leaf, which cannot trigger a collection.
      Value y = leaf(b->rhs) ? ev(b->rhs, L) : ev_holding(b->rhs, x, L);
      if (x.tag == Tag::Int && y.tag == Tag::Int) {
        int64_t r;
        switch (b->op) {
          case BinaryOp::Add:
            if (!__builtin_add_overflow(x.i, y.i, &r)) return Value::integer(r);
            break;
          case BinaryOp::Sub:
            if (!__builtin_sub_overflow(x.i, y.i, &r)) return Value::integer(r);
            break;
          case BinaryOp::Mul:
            if (!__builtin_mul_overflow(x.i, y.i, &r)) return Value::integer(r);
            break;
          case BinaryOp::Mod:
            // This fast path applies only when the dividend is non-negative and the divisor
            // positive, where C++ truncation agrees with floor semantics. Negative operands and a
            // zero divisor go to binary().
            if (y.i > 0 && x.i >= 0) return Value::integer(x.i % y.i);
            break;
          case BinaryOp::FloorDiv:
            if (y.i > 0 && x.i >= 0) return Value::integer(x.i / y.i);
            break;
          case BinaryOp::Lt:
            return Value::boolean(x.i < y.i);
          case BinaryOp::Gt:
            return Value::boolean(x.i > y.i);
          case BinaryOp::Le:
            return Value::boolean(x.i <= y.i);
          case BinaryOp::Ge:
            return Value::boolean(x.i >= y.i);
          case BinaryOp::Eq:
            return Value::boolean(x.i == y.i);
          case BinaryOp::Ne:
            return Value::boolean(x.i != y.i);
          default:
            break;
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
      return truth(ev(c->cond, L)) ? ev(c->then_expr, L) : ev(c->else_expr, L);
    }
    case ExprKind::Lambda:
      return lambda(e->as<LambdaExpr>()->fn, L);
    case ExprKind::Call:
      return call(e->as<CallExpr>(), L);
    case ExprKind::Dot:
      return dot(e->as<DotExpr>(), L);
    case ExprKind::Index: {
      const IndexExpr* ix = e->as<IndexExpr>();
      Value x = ev(ix->object, L);
      Value i = leaf(ix->index) ? ev(ix->index, L) : ev_holding(ix->index, x, L);
      try {
        return get_index(h_, x, i);
      } catch (EvalError& err) {
        locate(err, e->span);
      }
    }
    case ExprKind::Slice:
      return slice(e->as<SliceExpr>(), L);
  }
  // Reached only by an expression kind that none of the cases handles.
  fail(err::cannot_assign("this expression"));
}

Value Eval::sequence(const Expr* e, Locals& L) {
  // Filled in place, the unfinished value held on the root stack.
  bool is_list = e->kind == ExprKind::List;
  // Room for every element is made before any element is evaluated. Height above 2 means an
  // element can reach a safe point, so only then is the unfinished sequence rooted.
  const auto& elems = is_list ? e->as<ListExpr>()->elems : e->as<TupleExpr>()->elems;
  Value out = is_list ? h_.list() : h_.tuple();
  std::vector<Value>& items = is_list ? as_list(out)->items : as_tuple(out)->items;
  make_room_held(h_, items, elems.size);
  Roots roots(t_);
  if (e->height > 2) roots.push(out);
  for (Expr* x : elems) {
    Value v = ev(x, L);
    items.push_back(v);
  }
  return out;
}

Value Eval::dict(const DictExpr* e, Locals& L) {
  Value d = h_.dict();
  DictObj* dict = as_dict(d);
  Roots roots(t_);
  roots.push(d);
  // One root slot is reused for the current key, so the key survives while its value is evaluated.
  // A duplicate key is reported at that key's span.
  size_t held = roots.push(Value());
  for (const DictEntry& en : e->entries) {
    Value k = ev(en.key, L);
    roots.at(held) = k;
    Value v = ev(en.value, L);
    try {
      uint64_t hk = hash(k);
      if (dict->find(k, hk) >= 0) fail(err::duplicate_key(repr(k)));
      dict->insert_new(k, v, hk);
    } catch (EvalError& x) {
      locate(x, en.key->span);
    }
  }
  return d;
}

Value Eval::slice(const SliceExpr* s, Locals& L) {
  // Each part is rooted before the next one is evaluated. The step is the last part, so nothing
  // runs after it that would need it rooted.
  Roots roots(t_);
  Value x = ev(s->object, L);
  roots.push(x);
  Value lo = s->lo ? ev(s->lo, L) : Value();
  roots.push(lo);
  Value hi = s->hi ? ev(s->hi, L) : Value();
  roots.push(hi);
  Value st = s->step ? ev(s->step, L) : Value();
  try {
    return get_slice(h_, x, lo, hi, st);
  } catch (EvalError& err) {
    locate(err, s->span);
  }
}

// Creates a bound method object. A missing attribute is reported at the attribute name, not at the
// whole expression.
Value Eval::dot(const DotExpr* e, Locals& L) {
  Value x = ev(e->object, L);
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
  // The callee and every argument stay on the root stack until the call
  // returns.
  Roots roots(t_);
  // For a method call, the receiver is rooted and the method is looked up before any argument is
  // evaluated.
  if (e->callee->kind == ExprKind::Dot) {
    const DotExpr* d = e->callee->as<DotExpr>();
    self = ev(d->object, L);
    roots.push(self);
    method = find_method(self, d->name);
    if (!method) {
      try {
        fail(err::no_attr(type_name(self), d->name));
      } catch (EvalError& err) {
        locate(err, d->name_span);
      }
    }
  } else {
    fn = ev(e->callee, L);
    roots.push(fn);
  }
  // Calls with names, `*` or `**` take the slower path, which collects the arguments into arrays.
  if (!e->positional) return call_with_names(e, L, method, self, fn);
  // Positional arguments only, the common case: evaluated straight onto the
  // root stack, whose slice is the argument array.
  size_t first = t_.roots.size();
  for (const Arg& a : e->args) {
    Value v = ev(a.value, L);
    t_.roots.push_back(v);
  }
  // The arguments just pushed form a contiguous slice of the root stack, which is passed as the
  // argument array.
  const Value* pos = t_.roots.data() + first;
  try {
    if (method) return call_builtin(t_, method, self, pos, e->args.size, nullptr, 0);
    return call_value(t_, fn, pos, e->args.size, nullptr, 0);
  } catch (EvalError& err) {
    // An error that already carries a location came from inside the callee. Each call site it
    // passes through adds one entry to the trace and leaves the span as it was.
    if (err.located) err.trace.push_back({std::string(L.name), e->span});
    locate(err, e->span);
  }
}

// `fn` and `self` were rooted by the caller. Positional and named values here are rooted as they
// are collected.
Value Eval::call_with_names(const CallExpr* e, Locals& L, const Builtin* method, Value self,
                            Value fn) {
  // The arrays below are not seen by a collection: every value in them is
  // on the root stack too.
  Roots roots(t_);
  SmallVec<Value, 8> pos;
  SmallVec<NamedArg, 4> named;
  for (const Arg& a : e->args) {
    if (a.kind == ArgKind::Positional) {
      Value v = ev(a.value, L);
      roots.push(v);
      pos.push_back(v);
      continue;
    }
    try {
      switch (a.kind) {
        case ArgKind::Named: {
          Value v = ev(a.value, L);
          roots.push(v);
          named.push_back({a.name, v, Value()});
          break;
        }
        case ArgKind::Star: {
          Value xs = ev(a.value, L);
          roots.push(xs);
          // Strings are rejected even though they have a length, and so is anything without a
          // length.
          if (xs.tag == Tag::String || length(xs) < 0) fail(err::star_not_iterable(type_name(xs)));
          // Elements of a list that the call may change: each is held.
          for (Value x : to_vector(xs)) {
            roots.push(x);
            pos.push_back(x);
          }
          break;
        }
        case ArgKind::StarStar: {
          Value kw = ev(a.value, L);
          roots.push(kw);
          if (kw.tag != Tag::Dict) fail(err::starstar_not_mapping(type_name(kw)));
          // A dict's keys differ from each other: only names given before
          // it can repeat one.
          size_t before = named.size();
          std::unordered_set<std::string_view> seen;
          if (before > 8)
            for (size_t k = 0; k < before; k++) seen.insert(named.data()[k].name);
          for (auto& en : as_dict(kw)->entries) {
            if (!en.live) continue;
            t_.heap.work(1);
            if (en.key.tag != Tag::String) fail(err::keyword_not_string(type_name(en.key)));
            std::string_view name = sv(en.key);
            bool repeated = false;
            if (before > 8)
              repeated = seen.count(name) != 0;
            else
              for (size_t k = 0; k < before && !repeated; k++)
                repeated = named.data()[k].name == name;
            if (repeated) fail(err::duplicate_keyword(name));
            roots.push(en.key);
            roots.push(en.value);
            // The original string key is kept, so bind_arguments can reuse it as a `**kwargs` key
            // instead of borrowing the name.
            named.push_back({name, en.value, en.key});
          }
          break;
        }
        default:
          break;
      }
    } catch (EvalError& err) {
      locate(err, a.span);
    }
  }
  try {
    if (method)
      return call_builtin(t_, method, self, pos.data(), pos.size(), named.data(), named.size());
    return call_value(t_, fn, pos.data(), pos.size(), named.data(), named.size());
  } catch (EvalError& err) {
    if (err.located) err.trace.push_back({std::string(L.name), e->span});
    locate(err, e->span);
  }
}

Value Eval::lambda(const Function* fn, Locals& L) {
  Roots roots(t_);
  size_t first = t_.roots.size();
  // Gives one default per parameter slot, with Unbound for a parameter that has none. This matches
  // how bind_arguments indexes defaults. Defaults go onto the root stack, so earlier defaults
  // survive later evaluations.
  for (const Param& p : fn->params) {
    if (p.kind == ParamKind::StarMarker || p.kind == ParamKind::SlashMarker) continue;
    roots.push(p.default_value ? ev(p.default_value, L) : unbound());
  }
  std::vector<Value> defaults(t_.roots.begin() + first, t_.roots.end());
  std::vector<CellObj*> free;
  // Each free variable is taken either from a cell in this frame or from this frame's own closure,
  // so nested functions share the same cell.
  for (const FreeVar& fv : fn->scope.freevars) {
    if (fv.outer.scope == Scope::Cell)
      free.push_back(as_cell(L.slots[fv.outer.index]));
    else
      free.push_back(L.closure->free[fv.outer.index]);
  }
  return make_function(t_, fn, L.env, std::move(defaults), std::move(free));
}

Value Eval::comprehension(const CompExpr* e, Locals& L) {
  // The result is rooted once here. The clauses then add to it in place.
  Value out = e->is_dict ? h_.dict() : h_.list();
  Roots roots(t_);
  roots.push(out);
  comp_clause(e, 0, out, L);
  return out;
}

// `i` is the index of the next clause to apply. When all clauses are used up, the body is
// evaluated and added. For a dict, the key is held while its value is evaluated.
void Eval::comp_clause(const CompExpr* e, uint32_t i, Value out, Locals& L) {
  if (i == e->clauses.size) {
    if (!e->is_dict) {
      Value x = ev(e->body, L);
      make_room_held(h_, as_list(out)->items, 1);
      as_list(out)->items.push_back(x);
      return;
    }
    Value k = ev(e->body, L);
    Roots roots(t_);
    if (!leaf(e->value)) roots.push(k);
    Value v = ev(e->value, L);
    try {
      set_index(h_, out, k, v);
    } catch (EvalError& err) {
      locate(err, e->body->span);
    }
    return;
  }
  const CompClause& c = e->clauses[i];
  if (!c.is_for) {
    if (truth(ev(c.expr, L))) comp_clause(e, i + 1, out, L);
    return;
  }
  Value xs = ev(c.expr, L);
  try {
    // Strings and values without a length cannot be iterated. The error is placed at the iterable
    // expression.
    if (length(xs) < 0 || xs.tag == Tag::String) fail_not_iterable(xs);
  } catch (EvalError& err) {
    locate(err, c.expr->span);
  }
  Roots roots(t_);
  roots.push(xs);
  Value* slot = nullptr;
  // A plain local loop variable is written straight into its slot. Any other target goes through
  // assign().
  if (c.vars->kind == ExprKind::Ident && c.vars->as<Ident>()->binding.scope == Scope::Local)
    slot = &L.slots[c.vars->as<Ident>()->binding.index];
  // The `if` clauses right after this `for` are tested in the loop itself.
  uint32_t next = i + 1;
  while (next < e->clauses.size && !e->clauses[next].is_for) next++;
  // Example: for `[x for x in xs if x]` the clauses are a `for` and an `if`, so next = 2 = size.
  // list_leaf is then true, and each element is appended without another level of recursion.
  bool list_leaf = next == e->clauses.size && !e->is_dict;
  for_each(xs, [&](Value x) {
    t_.tick();
    if (slot)
      *slot = x;
    else
      assign(c.vars, x, L);
    for (uint32_t j = i + 1; j < next; j++) {
      Value cond = ev(e->clauses[j].expr, L);
      // A bool condition is tested directly. Other values go through truth(). A failing `if` skips
      // this element.
      if (cond.tag == Tag::Bool ? !cond.b : !truth(cond)) return true;
    }
    if (list_leaf) {
      Value x = ev(e->body, L);
      make_room_held(h_, as_list(out)->items, 1);
      as_list(out)->items.push_back(x);
    } else
      comp_clause(e, next, out, L);
    return true;
  });
}

void Eval::assign(const Expr* target, Value v, Locals& L) {
  switch (target->kind) {
    case ExprKind::Ident:
      bind(target->as<Ident>(), v, L);
      return;
    case ExprKind::Index: {
      const IndexExpr* ix = target->as<IndexExpr>();
      Roots roots(t_);
      roots.push(v);
      Value x = ev(ix->object, L);
      roots.push(x);
      Value i = ev(ix->index, L);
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
        // Strings, and values without a length, cannot be unpacked.
        int64_t n = v.tag == Tag::String ? -1 : length(v);
        if (n < 0) fail(err::unpack_non_sequence(type_name(v)));
        // Counted before it is copied: a long range is never taken apart.
        if (n != elems.size) fail(err::unpack_count(n, elems.size));
        items = to_vector(v);
      } catch (EvalError& err) {
        locate(err, target->span);
      }
      // An element's target may run code that changes v: each is held.
      Roots roots(t_);
      // Every element is rooted before the first sub-assignment runs.
      for (Value x : items) roots.push(x);
      for (uint32_t k = 0; k < elems.size; k++) assign(elems[k], items[k], L);
      return;
    }
    case ExprKind::Dot: {
      // The object is still evaluated, so its errors come first. Any field assignment then fails,
      // because no type has settable fields.
      Value x = ev(target->as<DotExpr>()->object, L);
      try {
        fail(err::no_settable_field(type_name(x), target->as<DotExpr>()->name));
      } catch (EvalError& err) {
        locate(err, target->span);
      }
    }
    default:
      fail(err::cannot_assign("this expression"));
  }
}

void Eval::aug_assign(const AugAssignStmt* s, Locals& L) {
  const Expr* tg = s->target;
  // Int `+=` that does not overflow is done inline. Every other case goes to augmented(), with the
  // error placed at the statement.
  auto apply = [&](Value old, Value rhs) -> Value {
    int64_t r;
    if (old.tag == Tag::Int && rhs.tag == Tag::Int && s->op == BinaryOp::Add &&
        !__builtin_add_overflow(old.i, rhs.i, &r))
      return Value::integer(r);
    try {
      return augmented(h_, s->op, old, rhs);
    } catch (EvalError& err) {
      locate(err, s->span);
    }
  };
  Roots roots(t_);
  // `x[i] op= v` evaluates x and i once each. The object, the index and the old value are all
  // rooted while the right side runs.
  if (tg->kind == ExprKind::Index) {
    const IndexExpr* ix = tg->as<IndexExpr>();
    Value x = ev(ix->object, L);
    roots.push(x);
    Value i = ev(ix->index, L);
    roots.push(i);
    Value old;
    try {
      old = get_index(h_, x, i);
    } catch (EvalError& err) {
      locate(err, tg->span);
    }
    roots.push(old);
    Value nv = apply(old, ev(s->value, L));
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
  // Only a name remains here, so the old value is read, combined with the right side, and rebound.
  Value old = ev(tg, L);
  roots.push(old);
  Value rhs = ev(s->value, L);
  bind(tg->as<Ident>(), apply(old, rhs), L);
}

Flow Eval::for_loop(const ForStmt* s, Locals& L) {
  // Strings and values without a length are rejected before the loop starts.
  Value xs = ev(s->iter, L);
  try {
    if (length(xs) < 0 || xs.tag == Tag::String) fail_not_iterable(xs);
  } catch (EvalError& err) {
    locate(err, s->iter->span);
  }
  Roots roots(t_);
  roots.push(xs);
  Flow result = Flow::Normal;
  const Expr* var = s->vars;
  Value* slot = nullptr;
  if (var->kind == ExprKind::Ident && var->as<Ident>()->binding.scope == Scope::Local)
    slot = &L.slots[var->as<Ident>()->binding.index];
  for_each(xs, [&](Value x) {
    t_.tick();
    if (slot)
      *slot = x;
    else
      assign(var, x, L);
    // Continue needs no handling here. It only ends the current pass of the body.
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
    // The first statement that does not end normally stops the block, and its Flow is passed
    // upward.
    Flow f = exec_stmt(s, L);
    if (f != Flow::Normal) return f;
  }
  return Flow::Normal;
}

Flow Eval::exec_stmt(const Stmt* s, Locals& L) {
  // Any error raised while a statement runs, and not placed yet, gets that statement's span.
  try {
    step();
    switch (s->kind) {
      case StmtKind::Expr:
        ev(s->as<ExprStmt>()->expr, L);
        return Flow::Normal;
      case StmtKind::Assign: {
        const AssignStmt* a = s->as<AssignStmt>();
        assign(a->target, ev(a->value, L), L);
        return Flow::Normal;
      }
      case StmtKind::AugAssign: {
        const AugAssignStmt* a = s->as<AugAssignStmt>();
        // Fast path for `local += int` when the local currently holds an int. The tag is checked
        // again after the right side is evaluated, because that evaluation runs code in the same
        // frame.
        if (a->target->kind == ExprKind::Ident && a->op == BinaryOp::Add) {
          const Binding& b = a->target->as<Ident>()->binding;
          if (b.scope == Scope::Local && L.slots[b.index].tag == Tag::Int) {
            Value rhs = ev(a->value, L);
            Value& cur = L.slots[b.index];
            int64_t r;
            if (cur.tag == Tag::Int && rhs.tag == Tag::Int &&
                !__builtin_add_overflow(cur.i, rhs.i, &r)) {
              cur = Value::integer(r);
              return Flow::Normal;
            }
            try {
              cur = binary(h_, a->op, cur, rhs);
            } catch (EvalError& err) {
              locate(err, s->span);
            }
            return Flow::Normal;
          }
        }
        aug_assign(a, L);
        return Flow::Normal;
      }
      case StmtKind::Def: {
        const DefStmt* d = s->as<DefStmt>();
        bind(d->name, lambda(d->fn, L), L);
        return Flow::Normal;
      }
      case StmtKind::If: {
        const IfStmt* i = s->as<IfStmt>();
        return exec(truth(ev(i->cond, L)) ? i->then_body : i->else_body, L);
      }
      case StmtKind::For:
        return for_loop(s->as<ForStmt>(), L);
      case StmtKind::Return: {
        const ReturnStmt* r = s->as<ReturnStmt>();
        // The value is stored in the frame, and call_function reads it back after exec returns.
        L.result = r->value ? ev(r->value, L) : Value::none();
        return Flow::Return;
      }
      case StmtKind::Break:
        return Flow::Break;
      case StmtKind::Continue:
        return Flow::Continue;
      case StmtKind::Pass:
        return Flow::Normal;
      case StmtKind::Load:
        fail(err::no_loader(s->as<LoadStmt>()->module));
    }
  } catch (EvalError& err) {
    locate(err, s->span);
  }
  return Flow::Normal;
}

}  // namespace

// Runs a module's top level. It sizes the string literal table, makes cells for top-level
// variables that closures capture, and returns the value of the last statement if it is an
// expression. Otherwise it returns None.
Value exec_module(Thread& t, ModuleEnv& env) {
  const Module& m = *env.module;
  env.strings.resize(m.num_strings);
  std::vector<Value> slots(m.top.num_locals, unbound());
  for (uint32_t c : m.top.cells) {
    CellObj* cell = t.heap.make<CellObj>();
    slots[c] = Value::object(Tag::Cell, cell);
  }
  t.env = &env;
  Locals L;
  L.slots = slots.data();
  L.nslots = static_cast<uint32_t>(slots.size());
  L.env = &env;
  L.name = "<module>";
  char base;
  // On the first run, the address of a local variable marks the base of the native stack.
  if (!t.stack_base) t.start_stack(&base);
  Eval ev(t);
  FramePush frame(t, L);
  Value last;
  for (const Stmt* s : m.stmts) {
    last = Value::none();
    // A bare expression is evaluated here, not through exec_stmt, so its value can become the
    // module's result.
    if (s->kind == StmtKind::Expr) {
      try {
        ev.step();
        last = ev.ev(s->as<ExprStmt>()->expr, L);
      } catch (EvalError& err) {
        locate(err, s->span);
      }
    } else {
      ev.exec_stmt(s, L);
    }
  }
  return last;
}

// ---- native stack ----

bool native_stack_short() {
  return native_stack::low();
}

// Marks every root: the module globals, each frame's slots, closure and result, the root stack,
// and any pinned values.
void Thread::collect() {
  heap.collect([this](Marker& m) {
    // The global environment's values belong to no heap of an evaluation.
    if (env)
      for (Value v : env->globals) m.mark(v);
    for (const Frame* f = top; f; f = f->prev) {
      for (uint32_t i = 0; i < f->nslots; i++) m.mark(f->slots[i]);
      if (f->closure) m.mark(f->closure);
      m.mark(f->result);
    }
    for (Value v : roots) m.mark(v);
    if (pinned)
      for (Value v : *pinned) m.mark(v);
  });
}

// The budget is the fixed maximum, lowered to three quarters of the space actually available below
// the base. For example, 8 MiB left gives at most 6 MiB.
void Thread::start_stack(const char* base) {
  stack_base = base;
  stack_budget = kMaxNativeStack;
  const auto* low = reinterpret_cast<const char*>(native_stack::floor());
  if (low) stack_floor = low + native_stack::kReserve;
  if (low && low < base) {
    // Keep a quarter in reserve for the deepest expression and for natives.
    size_t left = static_cast<size_t>(base - low);
    stack_budget = std::min(stack_budget, left / 4 * 3);
  }
}

// ---- user function calls ----

Value call_function(Thread& t, FunctionObj* f, const Value* pos, size_t npos, const NamedArg* named,
                    size_t nnamed) {
  const Function* fn = f->fn;
  // The call depth, the native stack and the cancel check are all tested before a frame is built.
  if (t.depth >= t.max_depth) fail(err::kStackOverflow);
  t.check_stack();
  t.tick();
  uint32_t n = fn->scope.num_locals;
  alignas(Value) unsigned char small_buf[16 * sizeof(Value)];
  std::vector<Value> big;
  Value* slots = reinterpret_cast<Value*>(small_buf);
  // Up to 16 locals live in an inline buffer. A larger frame uses a vector.
  if (n > 16) {
    big.resize(n);
    slots = big.data();
  }
  // Common case: positional arguments to plain parameters, filled in one
  // pass (element by element: frames are small, a library copy costs more).
  size_t nparams = f->defaults.size();
  // `defaults` holds one entry per parameter slot, so nparams is the number of parameters. Locals
  // past the parameters start Unbound. Example: `def f(a, b)` called as f(1) leaves b Unbound, so
  // bound turns false and bind_arguments reports the missing argument.
  bool bound = f->simple && nnamed == 0 && npos <= nparams;
  if (bound) {
    const Value* defaults = f->defaults.data();
    for (uint32_t i = 0; i < n; i++) {
      Value v = i < npos ? pos[i] : (i < nparams ? defaults[i] : unbound());
      if (i < nparams && v.tag == Tag::Unbound) bound = false;
      slots[i] = v;
    }
  } else {
    for (uint32_t i = 0; i < n; i++) slots[i] = unbound();
  }
  if (!bound) bind_arguments(t, f, slots, pos, npos, named, nnamed);
  // Captured variables are wrapped in cells only after binding, so each cell starts with its
  // argument value.
  for (uint32_t c : fn->scope.cells) {
    CellObj* cell = t.heap.make<CellObj>();
    cell->v = slots[c];
    slots[c] = Value::object(Tag::Cell, cell);
  }
  Locals L;
  L.slots = slots;
  L.nslots = n;
  L.closure = f;
  L.env = f->module;
  L.name = fn->name;
  FramePush frame(t, L);
  Eval ev(t);
  Value result;
  const Stmt* only = fn->body.size == 1 ? fn->body[0] : nullptr;
  // A lambda's expression, and a body that is a single `return expr`, are evaluated without
  // statement dispatch.
  if (fn->lambda_body) {
    result = ev.ev(fn->lambda_body, L);
  } else if (only && only->kind == StmtKind::Return && only->as<ReturnStmt>()->value) {
    // A body that is one return statement skips statement dispatch.
    try {
      result = ev.ev(only->as<ReturnStmt>()->value, L);
    } catch (EvalError& err) {
      locate(err, only->span);
    }
  } else {
    ev.exec(fn->body, L);
    result = L.result;
  }
  // The annotation is checked on every result, including the implicit None.
  if (fn->return_type) check_return_type(t, f, result);
  return result;
}

}  // namespace starlark

// User functions: creation, argument binding, annotation checks, and the
// dispatch of a call to any callable value.
#include "starlark/eval/interp.h"
#include "starlark/eval/types.h"

namespace starlark {

using namespace syntax;

// Builds the callable for a `def` or lambda. `simple` stays true only when every parameter is a
// plain positional one: not keyword-only, not `*args` or `**kwargs`, not a marker, and not
// annotated. call_function checks this flag to decide whether it may bind positional arguments
// itself, without bind_arguments.
Value make_function(Thread& t, const Function* fn, ModuleEnv* env, std::vector<Value> defaults,
                    std::vector<CellObj*> free) {
  // The default values and the captured cells are charged to the heap's accounting before the
  // object is made. The cost grows with the number of parameters and free variables.
  t.heap.account(ListObj::values_bytes(defaults) + free.capacity() * sizeof(CellObj*));
  FunctionObj* f = t.heap.make<FunctionObj>();
  f->fn = fn;
  f->module = env;
  f->defaults = std::move(defaults);
  f->free = std::move(free);
  f->simple = true;
  for (const Param& p : fn->params)
    if (p.kind != ParamKind::Normal || p.keyword_only || p.type) f->simple = false;
  return Value::object(Tag::Function, f);
}

// Dispatches on the callee's tag. A user function gets its own frame. A builtin is called with
// `unbound()` as self. A bound method passes along the receiver it captured. Every other tag is
// reported as not callable.
Value call_value(Thread& t, Value fn, const Value* pos, size_t npos, const NamedArg* named,
                 size_t nnamed) {
  switch (fn.tag) {
    case Tag::Function:
      return call_function(t, as_function(fn), pos, npos, named, nnamed);
    case Tag::Builtin:
      return call_builtin(t, as_builtin(fn), unbound(), pos, npos, named, nnamed);
    case Tag::Method: {
      MethodObj* m = as_method(fn);
      return call_builtin(t, m->fn, m->self, pos, npos, named, nnamed);
    }
    default:
      fail(err::not_callable(type_name(fn)));
  }
}

namespace {

// Returns the annotation's own source text for error messages. A span that lies outside the module
// source, or that ends before it starts, yields "?" instead of a bad substring.
std::string_view source_text(FunctionObj* f, const Span& s) {
  const std::string& src = f->module->module->source;
  if (s.end.offset > src.size() || s.start.offset > s.end.offset) return "?";
  return std::string_view(src).substr(s.start.offset, s.end.offset - s.start.offset);
}

bool matches(const Expr* ty, Value v, int depth);

// Maps an annotation name onto a runtime type check. For example, `str` and `string` both accept
// only strings, and `Any` accepts everything. A name outside these lists, such as a user-defined
// type, accepts any value.
bool matches_name(std::string_view name, Value v) {
  std::string_view t = type_name(v);
  if (name == "str" || name == "string") return t == "string";
  if (name == "None" || name == "NoneType") return v.is_none();
  if (name == "Any" || name == "typing.Any") return true;
  if (name == "callable")
    return v.tag == Tag::Function || v.tag == Tag::Builtin || v.tag == Tag::Method;
  static const char* known[] = {"int",  "float", "bool",  "list",
                                "dict", "tuple", "range", "function"};
  for (const char* k : known)
    if (name == k) return t == name;
  return true;  // a type this interpreter does not model is not checked
}

// Costs one unit of work per element, so checking a long list against `list[int]` is charged in
// proportion to its length.
bool matches_all(const Expr* ty, const std::vector<Value>& items, int depth) {
  for (Value x : items) {
    charge(1);
    if (!matches(ty, x, depth + 1)) return false;
  }
  return true;
}

// Past nesting depth 50 the check gives up and accepts. `int | None` matches when either side
// does. Any operator other than `|`, and any other expression kind, is accepted unchecked.
bool matches(const Expr* ty, Value v, int depth) {
  if (depth > 50) return true;
  switch (ty->kind) {
    case ExprKind::Ident:
      return matches_name(ty->as<Ident>()->name, v);
    case ExprKind::String:
      return matches_name(ty->as<StringLit>()->value, v);
    case ExprKind::Binary: {
      const BinaryExpr* b = ty->as<BinaryExpr>();
      if (b->op != BinaryOp::BitOr) return true;
      return matches(b->lhs, v, depth + 1) || matches(b->rhs, v, depth + 1);
    }
    case ExprKind::Index: {
      const IndexExpr* ix = ty->as<IndexExpr>();
      // For `list[int]`, the outer name must match first. Element checks then run only for list
      // and dict values. A subscript on something other than a plain name is accepted once its
      // outer part matches.
      if (!matches(ix->object, v, depth + 1)) return false;
      if (ix->object->kind != ExprKind::Ident) return true;
      std::string_view outer = ix->object->as<Ident>()->name;
      if (outer == "list" && v.tag == Tag::List)
        return matches_all(ix->index, as_list(v)->items, depth);
      if (outer == "dict" && v.tag == Tag::Dict && ix->index->kind == ExprKind::Tuple) {
        const auto& kv = ix->index->as<TupleExpr>()->elems;
        // `dict[K, V]` needs exactly two type arguments to be checked. Only live entries are
        // tested, key against K and value against V.
        if (kv.size != 2) return true;
        for (auto& e : as_dict(v)->entries) {
          charge(1);
          if (e.live && (!matches(kv[0], e.key, depth + 1) || !matches(kv[1], e.value, depth + 1)))
            return false;
        }
      }
      return true;
    }
    default:
      return true;
  }
}

[[noreturn]] void type_mismatch(FunctionObj* f, const Expr* ty, Value v, std::string_view what) {
  std::string shown = repr(v);
  // Long reprs are cut to 57 characters plus "...", which gives 60 in all.
  if (shown.size() > 60) shown = shown.substr(0, 57) + "...";
  fail(err::annotation_mismatch(shown, type_name(v), source_text(f, ty->span), what));
}

std::string fname(FunctionObj* f) {
  return std::string(f->fn->name);
}

}  // namespace

// Precondition: every slot starts Unbound. The duplicate and missing checks below depend on it.
// Slots follow the declared parameter order with `*` and `/` markers skipped, and `f->defaults` is
// indexed the same way.
void bind_arguments(Thread& t, FunctionObj* f, Value* slots, const Value* pos, size_t npos,
                    const NamedArg* named, size_t nnamed) {
  const Function* fn = f->fn;
  uint32_t np = fn->num_positional;
  // Slot layout follows the declared order, markers skipped.
  int32_t args_slot = -1, kwargs_slot = -1;
  uint32_t nslots = 0;
  for (const Param& p : fn->params) {
    if (p.kind == ParamKind::StarMarker || p.kind == ParamKind::SlashMarker) continue;
    if (p.kind == ParamKind::Args) args_slot = static_cast<int32_t>(nslots);
    if (p.kind == ParamKind::Kwargs) kwargs_slot = static_cast<int32_t>(nslots);
    nslots++;
  }
  // Example: for `def f(a, b, *rest)` called as f(1, 2, 3), np is 2. Slots 0 and 1 get 1 and 2,
  // and `rest` gets the tuple (3,). Without `*rest`, the same call fails with too many arguments.
  size_t take = npos < np ? npos : np;
  for (size_t i = 0; i < take; i++) slots[i] = pos[i];
  if (npos > np) {
    if (args_slot < 0) fail(err::too_many_args(fname(f), np, npos));
    slots[args_slot] = t.heap.tuple(std::vector<Value>(pos + np, pos + npos));
  } else if (args_slot >= 0) {
    slots[args_slot] = t.heap.tuple();
  }
  Value kwargs;
  if (kwargs_slot >= 0) {
    kwargs = t.heap.dict();
    slots[kwargs_slot] = kwargs;
  }
  for (size_t k = 0; k < nnamed; k++) {
    std::string_view name = named[k].name;
    uint32_t slot = 0;
    bool found = false;
    for (const Param& p : fn->params) {
      if (p.kind == ParamKind::StarMarker || p.kind == ParamKind::SlashMarker) continue;
      // A name matches only a Normal parameter whose slot lies past the positional-only ones. A
      // positional-only name therefore falls through to `**kwargs`, or to an error.
      if (p.kind == ParamKind::Normal && p.name->name == name && slot >= fn->num_positional_only) {
        found = true;
        break;
      }
      slot++;
    }
    if (!found) {
      if (kwargs_slot < 0) fail(err::unexpected_kwarg(fname(f), name));
      // A name read from a **dict keeps its string; one from the source is borrowed.
      Value key = named[k].key.tag == Tag::String ? named[k].key : t.heap.borrowed_str(name);
      DictObj* d = as_dict(kwargs);
      uint64_t hk = hash(key);
      if (d->find(key, hk) >= 0) fail(err::duplicate_arg(fname(f), name));
      d->insert_new(key, named[k].value, hk);
      continue;
    }
    // A slot that is already filled means the same parameter was given both by position and by
    // name, or twice by name.
    if (slots[slot].tag != Tag::Unbound) fail(err::duplicate_arg(fname(f), name));
    slots[slot] = named[k].value;
  }
  // Fills the remaining plain parameters from their defaults. An Unbound default marks a required
  // parameter. Annotations are checked after the default is applied, so a default value is
  // type-checked too.
  uint32_t slot = 0;
  for (const Param& p : fn->params) {
    if (p.kind == ParamKind::StarMarker || p.kind == ParamKind::SlashMarker) continue;
    if (p.kind == ParamKind::Normal) {
      if (slots[slot].tag == Tag::Unbound) {
        if (f->defaults[slot].tag == Tag::Unbound) fail(err::missing_arg(fname(f), p.name->name));
        slots[slot] = f->defaults[slot];
      }
      if (p.type && !matches(p.type, slots[slot], 0))
        type_mismatch(f, p.type, slots[slot], "argument `" + std::string(p.name->name) + "`");
    }
    slot++;
  }
}

// Precondition: the function has a return annotation. call_function checks this before calling.
void check_return_type(Thread& t, FunctionObj* f, Value result) {
  const Expr* ty = f->fn->return_type;
  if (!matches(ty, result, 0)) type_mismatch(f, ty, result, "return type");
}

}  // namespace starlark

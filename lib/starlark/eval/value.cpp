// Heap ownership, the ordered dict's hash index and the error catalogue.
#include <cstdio>

#include "starlark/eval/ops.h"

namespace starlark {

Heap::~Heap() {
  // Iterative: a long chain of objects must not recurse.
  while (head_) {
    Object* next = head_->next_;
    delete head_;
    head_ = next;
  }
}

Value Heap::str(std::string s) { return Value::object(Tag::String, make<StringObj>(std::move(s))); }

Value Heap::borrowed_str(std::string_view s) {
  return Value::object(Tag::String, make<StringObj>(s, 0));
}

Value Heap::list(std::vector<Value> items) {
  ListObj* l = make<ListObj>();
  l->items = std::move(items);
  return Value::object(Tag::List, l);
}

Value Heap::tuple(std::vector<Value> items) {
  TupleObj* t = make<TupleObj>();
  t->items = std::move(items);
  return Value::object(Tag::Tuple, t);
}

Value Heap::dict() { return Value::object(Tag::Dict, make<DictObj>()); }

Value Heap::big(BigInt v) {
  // Bounded so that printing and arithmetic stay fast enough to be cancelled.
  if (v != 0 && boost::multiprecision::msb(v < 0 ? BigInt(-v) : v) >= kMaxIntBits)
    fail("int too large (more than " + std::to_string(kMaxIntBits) + " bits)");
  if (v >= std::numeric_limits<int64_t>::min() && v <= std::numeric_limits<int64_t>::max())
    return Value::integer(static_cast<int64_t>(v));
  return Value::object(Tag::BigInt, make<BigIntObj>(std::move(v)));
}

int64_t RangeObj::size() const {
  __int128 n;
  if (step > 0) {
    if (start >= stop) return 0;
    n = (static_cast<__int128>(stop) - start - 1) / step + 1;
  } else {
    if (start <= stop) return 0;
    n = (static_cast<__int128>(start) - stop - 1) / -static_cast<__int128>(step) + 1;
  }
  return n > INT64_MAX ? INT64_MAX : static_cast<int64_t>(n);
}

// ---- DictObj ----

int64_t DictObj::find(Value key, uint64_t h) const {
  if (index.empty()) {
    // Small dicts are searched linearly.
    for (size_t i = 0; i < entries.size(); i++)
      if (entries[i].live && entries[i].hash == h && equal(entries[i].key, key)) return i;
    return -1;
  }
  size_t mask = index.size() - 1;
  for (size_t i = h & mask;; i = (i + 1) & mask) {
    int32_t at = index[i];
    if (at == -1) return -1;
    if (at >= 0 && entries[at].hash == h && equal(entries[at].key, key)) return at;
  }
}

void DictObj::rebuild(size_t capacity) {
  // Compact away tombstones first so positions stay dense.
  if (live_count != entries.size()) {
    size_t w = 0;
    for (size_t r = 0; r < entries.size(); r++)
      if (entries[r].live) entries[w++] = entries[r];
    entries.resize(w);
  }
  index.assign(capacity, -1);
  size_t mask = capacity - 1;
  for (size_t e = 0; e < entries.size(); e++) {
    size_t i = entries[e].hash & mask;
    while (index[i] != -1) i = (i + 1) & mask;
    index[i] = static_cast<int32_t>(e);
  }
}

void DictObj::insert_new(Value key, Value value, uint64_t h) {
  constexpr size_t kLinear = 8;
  entries.push_back({key, value, h, true});
  live_count++;
  if (entries.size() <= kLinear && index.empty()) return;
  if (index.empty() || entries.size() * 2 > index.size()) {
    size_t cap = 16;
    while (cap < live_count * 3) cap *= 2;
    rebuild(cap);
    return;
  }
  size_t mask = index.size() - 1;
  size_t i = h & mask;
  while (index[i] >= 0) i = (i + 1) & mask;
  index[i] = static_cast<int32_t>(entries.size() - 1);
}

void DictObj::erase_at(int64_t pos, uint64_t h) {
  entries[pos].live = false;
  entries[pos].key = Value();
  entries[pos].value = Value();
  live_count--;
  if (!index.empty()) {
    size_t mask = index.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      if (index[i] == pos) {
        index[i] = -2;
        break;
      }
    }
  }
  if (live_count == 0) {
    clear();
  } else if (entries.size() > 16 && live_count * 2 < entries.size()) {
    if (index.empty()) {
      size_t w = 0;
      for (size_t r = 0; r < entries.size(); r++)
        if (entries[r].live) entries[w++] = entries[r];
      entries.resize(w);
    } else {
      rebuild(index.size());
    }
  }
}

void DictObj::clear() {
  entries.clear();
  index.clear();
  live_count = 0;
}

// ---- errors ----

void fail(std::string msg) { throw EvalError(std::move(msg)); }

namespace err {
using S = std::string;
S unsupported_binary(std::string_view op, std::string_view l, std::string_view r) {
  return "unknown binary op: " + S(l) + " " + S(op) + " " + S(r);
}
S unsupported_unary(std::string_view op, std::string_view t) {
  return "unknown unary op: " + S(op) + S(t);
}
S unhashable(std::string_view t) { return "unhashable type: " + S(t); }
S not_iterable(std::string_view t) { return S(t) + " value is not iterable"; }
S not_indexable(std::string_view t) { return "unhandled index operation " + S(t) + "[...]"; }
S not_callable(std::string_view t) { return "invalid call of non-function (" + S(t) + ")"; }
S no_attr(std::string_view t, std::string_view name) {
  return S(t) + " has no ." + S(name) + " field or method";
}
S index_out_of_range(int64_t i, size_t n) {
  return "index " + std::to_string(i) + " out of range: length " + std::to_string(n);
}
S key_not_found(std::string_view key) { return "key " + S(key) + " not in dict"; }
S frozen(std::string_view what) { return "cannot " + S(what) + " frozen value"; }
S during_iteration(std::string_view what) { return "cannot " + S(what) + " during iteration"; }
S undefined(std::string_view name) { return "undefined: " + S(name); }
S local_before_assignment(std::string_view name) {
  return "local variable " + S(name) + " referenced before assignment";
}
S division_by_zero(std::string_view op) {
  return S(op == "%" ? "integer modulo by zero" : "integer division by zero");
}
S unordered(std::string_view op, std::string_view l, std::string_view r) {
  return S(l) + " " + S(op) + " " + S(r) + " not implemented";
}
S want_type(std::string_view fn, std::string_view param, std::string_view want,
            std::string_view got) {
  return S(fn) + ": for parameter " + S(param) + ": got " + S(got) + ", want " + S(want);
}
S too_many_args(std::string_view fn, size_t max, size_t got) {
  return S(fn) + ": got " + std::to_string(got) + " arguments, want at most " +
         std::to_string(max);
}
S missing_arg(std::string_view fn, std::string_view param) {
  return S(fn) + ": missing argument for " + S(param);
}
S unexpected_kwarg(std::string_view fn, std::string_view name) {
  return S(fn) + ": unexpected keyword argument \"" + S(name) + "\"";
}
S duplicate_arg(std::string_view fn, std::string_view name) {
  return S(fn) + ": got multiple values for parameter \"" + S(name) + "\"";
}
S positional_by_name(std::string_view fn, std::string_view name) {
  return S(fn) + ": positional-only parameter \"" + S(name) + "\" passed by name";
}
S no_kwargs(std::string_view fn) { return S(fn) + ": unexpected keyword arguments"; }
}  // namespace err

}  // namespace starlark

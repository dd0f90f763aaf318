// The standard global functions, as a table of name, signature and body.
#include "starlark/eval/builtins.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "starlark/eval/bulk.h"
#include "starlark/eval/interp.h"
#include "starlark/eval/strings.h"

namespace starlark {

namespace {

// Every builtin that calls back into the module's code does it through one
// of these. The callee reaches a safe point before its frame holds what it
// is handed, and may let go of its argument (rebind its parameter) while the
// builtin still needs it: the argument may be held by nothing else, like an
// element of elems() that a walk of the same view has moved past. The
// function and the latest argument are held until the next call, or until
// the builtin returns, in slots taken once rather than at every call.
class Callback {
 public:
  Callback(Thread& t, Value fn) : t_(t), roots_(t), fn_(fn) {
    roots_.push(fn);
    arg_ = roots_.push(Value());
  }
  Value operator()(Value x) {
    roots_.at(arg_) = x;
    return call_value(t_, fn_, &x, 1, nullptr, 0);
  }

 private:
  Thread& t_;
  Roots roots_;
  Value fn_;
  size_t arg_;
};

Value b_abs(Thread& t, Value, Args& a) {
  Value x = a.v[0];
  if (x.tag == Tag::Float) return Value::real(std::fabs(x.f));
  if (x.is_int()) return int_cmp(x, Value::integer(0)) < 0 ? int_neg(t.heap, x) : x;
  fail(err::want_type("abs", "x", "int or float", type_name(x)));
}

Value b_any(Thread& t, Value, Args& a) {
  bool r = false;
  for_each(a.v[0], [&](Value x) {
    t.heap.work(1);
    return !(r = truth(x));
  });
  return Value::boolean(r);
}

Value b_all(Thread& t, Value, Args& a) {
  bool r = true;
  for_each(a.v[0], [&](Value x) {
    t.heap.work(1);
    return (r = truth(x));
  });
  return Value::boolean(r);
}

Value b_bool(Thread&, Value, Args& a) {
  return Value::boolean(a.has(0) && truth(a.v[0]));
}

Value b_chr(Thread& t, Value, Args& a) {
  if (!a.v[0].is_int()) fail(err::want_type("chr", "i", "int", type_name(a.v[0])));
  int64_t c;
  if (!as_int64(a.v[0], &c) || c < 0 || c > 0x10FFFF) fail(err::chr_range(int_to_string(a.v[0])));
  if (c >= 0xD800 && c <= 0xDFFF) fail(err::chr_surrogate(int_to_string(a.v[0])));
  std::string out;
  append_utf8(out, static_cast<uint32_t>(c));
  return t.heap.str(std::move(out));
}

Value b_dict(Thread& t, Value, Args& a) {
  Value d = t.heap.dict();
  dict_update(t, d, a, "dict");
  return d;
}

Value b_dir(Thread& t, Value, Args& a) {
  std::vector<Value> out;
  for (std::string_view n : method_names(a.v[0])) out.push_back(t.heap.borrowed_str(n));
  return t.heap.list(std::move(out));
}

Value b_enumerate(Thread& t, Value, Args& a) {
  Value start = a.has(1) ? a.v[1] : Value::integer(0);
  if (!start.is_int()) fail(err::want_type("enumerate", "start", "int", type_name(start)));
  std::vector<Value> out;
  Value i = start;
  for_each(a.v[0], [&](Value x) {
    t.heap.work(1);
    make_room(out, 1);
    out.push_back(t.heap.tuple({i, x}));
    i = int_add(t.heap, i, Value::integer(1));
    return true;
  });
  return t.heap.list(std::move(out));
}

Value b_fail(Thread&, Value, Args& a) {
  std::string sep = " ";
  if (a.has(0)) {
    if (a.v[0].tag != Tag::String) fail(err::want_type("fail", "sep", "string", type_name(a.v[0])));
    sep = std::string(sv(a.v[0]));
  }
  std::string msg = "fail: ";
  for (size_t i = 0; i < a.rest.size(); i++) {
    if (i) msg += sep;
    msg += str(a.rest[i]);
  }
  fail(msg);
}

Value b_float(Thread&, Value, Args& a) {
  if (!a.has(0)) return Value::real(0.0);
  Value x = a.v[0];
  switch (x.tag) {
    case Tag::Float:
      return x;
    case Tag::Bool:
      return Value::real(x.b ? 1.0 : 0.0);
    case Tag::Int:
    case Tag::BigInt:
      return Value::real(int_to_double(x));
    case Tag::String:
      return Value::real(parse_float(sv(x)));
    default:
      fail(err::want_type("float", "x", "string or number", type_name(x)));
  }
}

Value b_getattr(Thread& t, Value, Args& a) {
  if (a.v[1].tag != Tag::String)
    fail(err::want_type("getattr", "name", "string", type_name(a.v[1])));
  std::string_view name = sv(a.v[1]);
  if (const Builtin* m = find_method(a.v[0], name))
    return Value::object(Tag::Method, t.heap.make<MethodObj>(m, a.v[0]));
  if (a.has(2)) return a.v[2];
  fail(err::no_attr(type_name(a.v[0]), name));
}

Value b_hasattr(Thread&, Value, Args& a) {
  if (a.v[1].tag != Tag::String)
    fail(err::want_type("hasattr", "name", "string", type_name(a.v[1])));
  return Value::boolean(find_method(a.v[0], sv(a.v[1])) != nullptr);
}

Value b_hash(Thread&, Value, Args& a) {
  if (a.v[0].tag != Tag::String) fail(err::want_type("hash", "x", "string", type_name(a.v[0])));
  return Value::integer(java_string_hash(sv(a.v[0])));
}

Value b_int(Thread& t, Value, Args& a) {
  if (!a.has(0)) return Value::integer(0);
  Value x = a.v[0];
  if (x.tag == Tag::String) {
    int64_t base = 10;
    bool explicit_base = a.has(1);
    if (explicit_base) {
      if (!a.v[1].is_int()) fail(err::want_type("int", "base", "int", type_name(a.v[1])));
      if (!as_int64(a.v[1], &base) || (base != 0 && (base < 2 || base > 36))) fail(err::int_base());
    }
    return parse_int(t.heap, sv(x), static_cast<int>(base), explicit_base);
  }
  if (a.has(1)) fail(err::int_base_non_string());
  switch (x.tag) {
    case Tag::Bool:
      return Value::integer(x.b ? 1 : 0);
    case Tag::Int:
    case Tag::BigInt:
      return x;
    case Tag::Float:
      if (!std::isfinite(x.f)) fail("int: " + err::float_to_int(format_float(x.f)));
      return int_from_double(t.heap, std::trunc(x.f));
    default:
      fail(err::want_type("int", "x", "string, bool, int, or float", type_name(x)));
  }
}

Value b_len(Thread&, Value, Args& a) {
  int64_t n = length(a.v[0]);
  if (n < 0) fail(err::no_len(type_name(a.v[0])));
  return Value::integer(n);
}

Value b_list(Thread& t, Value, Args& a) {
  if (!a.has(0)) return t.heap.list();
  if (a.v[0].tag == Tag::String) fail_not_iterable(a.v[0]);
  return t.heap.list(to_vector(a.v[0]));
}

// The arguments, or the one iterable given, are walked without a copy. The
// key function may run any code, a walk of the same view among it, which
// moves the view's one current slot past the element: the element is held
// as the key's argument until it is compared and stored, and the best one
// and its key for the rest of the walk.
Value extremum(Thread& t, Args& a, const char* name, int sign) {
  if (a.rest.empty()) fail(err::no_args(name));
  bool keyed = a.has(0) && !a.v[0].is_none();
  Roots roots(t);
  size_t best_root = roots.push(Value()), best_key_root = roots.push(Value());
  std::optional<Callback> key;
  if (keyed) key.emplace(t, a.v[0]);
  bool found = false;
  Value best, best_key;
  auto visit = [&](Value x) {
    t.heap.work(1);
    Value k = keyed ? (*key)(x) : x;
    if (!found || compare(k, best_key, sign > 0 ? ">" : "<") * sign > 0) {
      found = true;
      roots.at(best_root) = best = x;
      roots.at(best_key_root) = best_key = k;
    }
    return true;
  };
  if (a.rest.size() == 1) {
    if (a.rest[0].tag == Tag::String) fail_not_iterable(a.rest[0]);
    for_each(a.rest[0], visit);
  } else {
    for (Value x : a.rest) visit(x);
  }
  if (found) return best;
  if (a.has(1)) return a.v[1];
  fail(err::empty_sequence(name));
}

Value b_max(Thread& t, Value, Args& a) {
  return extremum(t, a, "max", 1);
}
Value b_min(Thread& t, Value, Args& a) {
  return extremum(t, a, "min", -1);
}

Value b_ord(Thread&, Value, Args& a) {
  if (a.v[0].tag != Tag::String) fail(err::want_type("ord", "c", "string", type_name(a.v[0])));
  std::string_view s = sv(a.v[0]);
  uint32_t cp = 0;
  size_t n = s.empty() ? 0 : decode_utf8(s, 0, &cp);
  if (s.empty() || n != s.size()) fail(err::ord_length(cp_count(s)));
  return Value::integer(cp);
}

Value b_range(Thread& t, Value, Args& a) {
  int64_t start = 0, stop, step = 1;
  const Builtin& self = *range_builtin();
  if (!a.has(1)) {
    stop = arg_int(self, 0, a.v[0]);
  } else {
    start = arg_int(self, 0, a.v[0]);
    stop = arg_int(self, 1, a.v[1]);
    if (a.has(2)) step = arg_int(self, 2, a.v[2]);
  }
  if (step == 0) fail(err::range_zero_step());
  return Value::object(Tag::Range, t.heap.make<RangeObj>(start, stop, step));
}

Value b_repr(Thread& t, Value, Args& a) {
  return t.heap.str(repr(a.v[0]));
}

Value b_reversed(Thread& t, Value, Args& a) {
  if (a.v[0].tag == Tag::String) fail_not_iterable(a.v[0]);
  std::vector<Value> v = to_vector(a.v[0]);
  for (size_t i = 0, n = v.size(); i < n / 2; i++) {
    if (i % 4096 == 0) t.heap.work(512);
    std::swap(v[i], v[n - 1 - i]);
  }
  return t.heap.list(std::move(v));
}

Value b_sorted(Thread& t, Value, Args& a) {
  if (a.v[0].tag == Tag::String) fail_not_iterable(a.v[0]);
  std::vector<Value> items = to_vector(a.v[0]);
  bool reverse = a.has(2) && truth(a.v[2]);
  sort_values(t, items, a.has(1) ? a.v[1] : Value(), reverse);
  return t.heap.list(std::move(items));
}

Value b_str(Thread& t, Value, Args& a) {
  if (!a.has(0)) return t.heap.str(std::string());
  if (a.v[0].tag == Tag::String) return a.v[0];
  return t.heap.str(str(a.v[0]));
}

Value b_tuple(Thread& t, Value, Args& a) {
  if (!a.has(0)) return t.heap.tuple();
  if (a.v[0].tag == Tag::Tuple) return a.v[0];
  if (a.v[0].tag == Tag::String) fail_not_iterable(a.v[0]);
  return t.heap.tuple(to_vector(a.v[0]));
}

Value b_type(Thread& t, Value, Args& a) {
  return t.heap.borrowed_str(type_name(a.v[0]));
}

// The arguments are stepped together, never copied: the result is as long
// as the shortest, whatever the others hold. Nothing here runs the module's
// code, so nothing changes the arguments on the way.
Value b_zip(Thread& t, Value, Args& a) {
  size_t n = a.rest.empty() ? 0 : SIZE_MAX;
  std::vector<Cursor> cols;
  for (Value x : a.rest) {
    int64_t len = x.tag == Tag::String ? -1 : length(x);
    if (len < 0) fail(err::want_iterable("zip", type_name(x)));
    n = std::min(n, static_cast<size_t>(len));
    cols.emplace_back(t.heap, x);
  }
  std::vector<Value> out;
  for (size_t i = 0; i < n; i++) {
    t.heap.work(1);
    std::vector<Value> row;
    row.reserve(cols.size());
    for (Cursor& c : cols) row.push_back(c.next());
    make_room(out, 1);
    out.push_back(t.heap.tuple(std::move(row)));
  }
  return t.heap.list(std::move(out));
}

// Keep in sync with the names listed in the environment's documentation.
const BuiltinSpec kUniverse[] = {
    {"abs", "x, /", b_abs},
    {"all", "x, /", b_all},
    {"any", "x, /", b_any},
    {"bool", "x?, /", b_bool},
    {"chr", "i, /", b_chr},
    {"dict", "pairs?, /, **kwargs", b_dict},
    {"dir", "x, /", b_dir},
    {"enumerate", "x, /, start?", b_enumerate},
    {"fail", "*args, sep?", b_fail},
    {"float", "x?, /", b_float},
    {"getattr", "x, name, default?, /", b_getattr},
    {"hasattr", "x, name, /", b_hasattr},
    {"hash", "x, /", b_hash},
    {"int", "x?, /, base?", b_int},
    {"len", "x, /", b_len},
    {"list", "x?, /", b_list},
    {"max", "*args, key?, default?", b_max},
    {"min", "*args, key?, default?", b_min},
    {"ord", "c, /", b_ord},
    {"range", "start_or_stop, stop?, step?, /", b_range},
    {"repr", "x, /", b_repr},
    {"reversed", "sequence, /", b_reversed},
    {"sorted", "iterable, /, key?, reverse?", b_sorted},
    {"str", "x?, /", b_str},
    {"tuple", "x?, /", b_tuple},
    {"type", "x, /", b_type},
    {"zip", "*args", b_zip},
};

}  // namespace

const std::vector<const Builtin*>& universe() {
  // Never destroyed: builtins may be referenced until the process ends.
  static const std::vector<const Builtin*>& all = *new std::vector<const Builtin*>(
      make_builtins(kUniverse, sizeof kUniverse / sizeof kUniverse[0]));
  return all;
}

const Builtin* range_builtin() {
  for (const Builtin* b : universe())
    if (b->name == "range") return b;
  return nullptr;
}

void sort_values(Thread& t, std::vector<Value>& items, Value key, bool reverse) {
  bool keyed = key.tag != Tag::Unbound && !key.is_none();
  Roots roots(t);
  const std::vector<Value>* keys = &items;
  if (keyed) {
    // The key function may run any code: the items and the keys made so far
    // are held, in lists of the heap.
    Value held_items = t.heap.list(std::move(items));
    roots.push(held_items);
    Value held_keys = t.heap.list();
    roots.push(held_keys);
    const std::vector<Value>& xs = as_list(held_items)->items;
    std::vector<Value>& ks = as_list(held_keys)->items;
    make_room_held(t.heap, ks, xs.size());
    Callback call(t, key);
    for (Value x : xs) {
      Value k = call(x);
      ks.push_back(k);
    }
    items.clear();
    append_values(items, xs.data(), xs.size());
    keys = &ks;
  }
  // Filled as it is charged: zeroing a large block up front would be one long
  // run of page faults that no cancellation sees.
  std::vector<size_t> order;
  make_room(order, items.size());
  for (size_t i = 0; i < items.size(); i++) {
    if (i % 4096 == 0) t.heap.work(256);
    order.push_back(i);
  }
  const std::vector<Value>& k = *keys;
  // Merge sort tolerates inconsistent comparisons; errors propagate as exceptions.
  std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
    t.heap.work(1);
    return reverse ? compare(k[y], k[x], "<") < 0 : compare(k[x], k[y], "<") < 0;
  });
  std::vector<Value> out;
  out.reserve(items.size());
  for (size_t i : order) {
    t.heap.work(1);
    out.push_back(items[i]);
  }
  items = std::move(out);
}

void dict_update(Thread& t, Value d, Args& a, const char* fn) {
  DictObj* dict = as_dict(d);
  auto put = [&](Value k, Value v) {
    uint64_t hk = hash(k);
    int64_t at = dict->find(k, hk);
    if (at >= 0)
      dict->entries[at].value = v;
    else
      dict->insert_new(k, v, hk);
  };
  if (a.has(0)) {
    Value src = a.v[0];
    if (src.tag == Tag::Dict) {
      for (auto& e : as_dict(src)->entries)
        if (e.live) {
          t.heap.work(1);
          put(e.key, e.value);
        }
    } else {
      if (src.tag == Tag::String || length(src) < 0) fail(err::want_iterable(fn, type_name(src)));
      // Walked, not copied: nothing here runs the module's code. A pair's
      // length is checked before it is taken apart.
      size_t i = 0;
      for_each(src, [&](Value pair) {
        int64_t len = pair.tag == Tag::String ? -1 : length(pair);
        if (len < 0) fail(err::pair_not_iterable(fn, i, type_name(pair)));
        t.heap.work(1);
        if (len != 2) fail(err::pair_length(fn, i, static_cast<size_t>(len)));
        Cursor kv(t.heap, pair);
        Value k = kv.next();
        put(k, kv.next());
        i++;
        return true;
      });
    }
  }
  for (auto& [k, v] : a.kwrest) {
    t.heap.work(1);
    put(k, v);
  }
}

}  // namespace starlark

// The methods of list and dict, as tables of name, signature and body, and
// method lookup by receiver type. Mutating methods check frozenness and
// active iterations first.
#include <algorithm>

#include "starlark/eval/builtins.h"
#include "starlark/eval/bulk.h"
#include "starlark/eval/methods.h"

namespace starlark {

namespace {

// changeable_list runs before anything is touched, so a refused append leaves the list exactly as
// it was.
Value l_append(Thread&, Value self, Args& a) {
  ListObj* l = changeable_list(self, Change::Append);
  make_room(l->items, 1);
  l->items.push_back(a.v[0]);
  return Value::none();
}

Value l_clear(Thread&, Value self, Args&) {
  changeable_list(self, Change::Clear)->items.clear();
  return Value::none();
}

Value l_extend(Thread& t, Value self, Args& a) {
  ListObj* l = changeable_list(self, Change::Extend);
  // A string is refused by its tag even though it has a length, and so is any value whose length()
  // is negative.
  if (a.v[0].tag == Tag::String || length(a.v[0]) < 0)
    fail(err::want_iterable("extend", type_name(a.v[0])));
  list_extend(t.heap, l, a.v[0]);
  return Value::none();
}

// Removes one element; the rest moves down in chunks.
void erase_at(ListObj* l, size_t i) {
  // move_values shifts the tail down one slot and pop_back drops the copy left at the end. For
  // example, erasing index 1 from [a,b,c,d] moves two values to give [a,c,d,d], then pops to
  // [a,c,d].
  Value* at = l->items.data() + i;
  move_values(at, at + 1, l->items.size() - i - 1);
  l->items.pop_back();
}

// Returns the default when the argument is absent or None. A negative index counts from the end
// and the result is clamped to [0, n]. With n=5, -2 gives 3, -9 gives 0 and 12 gives 5. A BigInt
// stands in as -n-1 or n, so it clamps to 0 or n.
int64_t clamp_index(Args& a, size_t i, int64_t n, int64_t dflt, const char* fn) {
  if (!a.has(i) || a.v[i].is_none()) return dflt;
  int64_t k;
  if (!as_int64(a.v[i], &k)) {
    if (a.v[i].tag != Tag::BigInt) fail(err::want_int(fn, type_name(a.v[i])));
    k = int_cmp(a.v[i], Value::integer(0)) < 0 ? -n - 1 : n;
  }
  if (k < 0) k += n;
  return std::clamp<int64_t>(k, 0, n);
}

Value l_index(Thread& t, Value self, Args& a) {
  auto& items = as_list(self)->items;
  int64_t n = static_cast<int64_t>(items.size());
  int64_t lo = clamp_index(a, 1, n, 0, "index"), hi = clamp_index(a, 2, n, n, "index");
  // Searches the half-open range [lo, hi) and charges one unit per comparison. If lo >= hi,
  // nothing is searched and the call fails.
  for (int64_t i = lo; i < hi; i++) {
    t.heap.work(1);
    if (equal(items[i], a.v[0])) return Value::integer(i);
  }
  fail(err::not_in_list("index"));
}

Value l_insert(Thread&, Value self, Args& a) {
  ListObj* l = changeable_list(self, Change::Insert);
  // Unlike the bounds of index(), the position is not optional.
  if (a.v[0].is_none()) fail(err::want_int("insert", type_name(a.v[0])));
  int64_t n = static_cast<int64_t>(l->items.size());
  // Clamping lets any position work: i equals n appends and moves nothing.
  int64_t i = clamp_index(a, 0, n, 0, "insert");
  make_room(l->items, 1);
  l->items.push_back(a.v[1]);
  // data() is read only after push_back, because growing may reallocate the buffer. With [a,b,c]
  // and i=1, the list becomes [a,b,c,x], then [a,b,b,c], then [a,x,b,c].
  Value* at = l->items.data() + i;
  move_values(at + 1, at, static_cast<size_t>(n - i));
  *at = a.v[1];
  return Value::none();
}

Value l_pop(Thread&, Value self, Args& a) {
  ListObj* l = changeable_list(self, Change::Pop);
  int64_t n = static_cast<int64_t>(l->items.size());
  int64_t i = n - 1;
  // With no argument, the last element is taken. An int wider than 64 bits becomes n, which is out
  // of range whatever its sign.
  if (a.has(0)) {
    if (!a.v[0].is_int()) fail(err::want_int("pop", type_name(a.v[0])));
    if (!as_int64(a.v[0], &i))
      i = n;  // beyond 64 bits: out of range
    else if (i < 0)
      i += n;
  }
  // With n=3, pop(-4) gives i=-1, which is out of range. Only an argumentless pop on an empty list
  // gets the empty-list error; otherwise the index in the message is "-1".
  if (i < 0 || i >= n) {
    if (n == 0 && !a.has(0)) fail(err::empty_list("pop"));
    fail("pop: " + err::index_out_of_range(a.has(0) ? int_to_string(a.v[0]) : "-1", n));
  }
  Value v = l->items[i];
  erase_at(l, static_cast<size_t>(i));
  return v;
}

Value l_remove(Thread& t, Value self, Args& a) {
  ListObj* l = changeable_list(self, Change::Remove);
  // Only the first equal element is removed.
  for (size_t i = 0; i < l->items.size(); i++) {
    t.heap.work(1);
    if (equal(l->items[i], a.v[0])) {
      erase_at(l, i);
      return Value::none();
    }
  }
  fail(err::not_in_list("remove"));
}

const BuiltinSpec kListMethods[] = {
    {"append", "x, /", l_append},        {"clear", "", l_clear},
    {"extend", "x, /", l_extend},        {"index", "x, start?, end?, /", l_index},
    {"insert", "index, x, /", l_insert}, {"pop", "index?, /", l_pop},
    {"remove", "x, /", l_remove},
};

Value d_clear(Thread&, Value self, Args&) {
  changeable_dict(self, Change::Clear)->clear();
  return Value::none();
}

// A read-only lookup with no changeability check. find returns an entry index, or a negative value
// when the key is absent.
Value d_get(Thread&, Value self, Args& a) {
  DictObj* d = as_dict(self);
  int64_t at = d->find(a.v[0], hash(a.v[0]));
  if (at >= 0) return d->entries[at].value;
  return a.has(1) ? a.v[1] : Value::none();
}

Value d_items(Thread& t, Value self, Args&) {
  std::vector<Value> out;
  out.reserve(as_dict(self)->size());
  // Entries that are not live are skipped, so the new list holds live pairs in entry order, one
  // work unit each.
  for (auto& e : as_dict(self)->entries)
    if (e.live) {
      t.heap.work(1);
      out.push_back(t.heap.tuple({e.key, e.value}));
    }
  return t.heap.list(std::move(out));
}

Value d_keys(Thread& t, Value self, Args&) {
  std::vector<Value> out;
  out.reserve(as_dict(self)->size());
  for (auto& e : as_dict(self)->entries)
    if (e.live) {
      t.heap.work(1);
      out.push_back(e.key);
    }
  return t.heap.list(std::move(out));
}

Value d_values(Thread& t, Value self, Args&) {
  std::vector<Value> out;
  out.reserve(as_dict(self)->size());
  for (auto& e : as_dict(self)->entries)
    if (e.live) {
      t.heap.work(1);
      out.push_back(e.value);
    }
  return t.heap.list(std::move(out));
}

Value d_pop(Thread&, Value self, Args& a) {
  // The change check comes before the lookup, so even pop(key, default) on a frozen dict fails.
  // The hash is computed once for both find and erase_at.
  DictObj* d = changeable_dict(self, Change::Delete);
  uint64_t hk = hash(a.v[0]);
  int64_t at = d->find(a.v[0], hk);
  if (at < 0) {
    if (a.has(1)) return a.v[1];
    fail(err::missing_key("pop", repr(a.v[0])));
  }
  Value v = d->entries[at].value;
  d->erase_at(at, hk);
  return v;
}

Value d_popitem(Thread& t, Value self, Args&) {
  DictObj* d = changeable_dict(self, Change::Delete);
  // Removes and returns the first live entry in entry order. When no entry is live, the call
  // fails.
  for (size_t i = 0; i < d->entries.size(); i++) {
    if (!d->entries[i].live) continue;
    Value k = d->entries[i].key, v = d->entries[i].value;
    d->erase_at(static_cast<int64_t>(i), d->entries[i].hash);
    return t.heap.tuple({k, v});
  }
  fail(err::empty_dict("popitem"));
}

Value d_setdefault(Thread&, Value self, Args& a) {
  DictObj* d = as_dict(self);
  uint64_t hk = hash(a.v[0]);
  int64_t at = d->find(a.v[0], hk);
  // An existing key is returned without a change check, so setdefault on a present key works even
  // on a frozen dict.
  if (at >= 0) return d->entries[at].value;
  changeable_dict(self, Change::Insert);
  Value v = a.has(1) ? a.v[1] : Value::none();
  d->insert_new(a.v[0], v, hk);
  return v;
}

Value d_update(Thread& t, Value self, Args& a) {
  changeable_dict(self, Change::Insert);
  // Updating a dict from itself is a no-op, but only after the change check has passed.
  if (a.has(0) && a.v[0].tag == Tag::Dict && a.v[0].o == self.o) return Value::none();
  dict_update(t, self, a, "update");
  return Value::none();
}

const BuiltinSpec kDictMethods[] = {
    {"clear", "", d_clear},
    {"get", "key, default?, /", d_get},
    {"items", "", d_items},
    {"keys", "", d_keys},
    {"pop", "key, default?, /", d_pop},
    {"popitem", "", d_popitem},
    {"setdefault", "key, default?, /", d_setdefault},
    {"update", "pairs?, /, **kwargs", d_update},
    {"values", "", d_values},
};

}  // namespace

const MethodTable& list_methods() {
  // The table is built once on first call and never destroyed, so the reference stays valid for
  // the program's lifetime.
  static const MethodTable& t =
      *new MethodTable(kListMethods, sizeof kListMethods / sizeof kListMethods[0]);
  return t;
}

const MethodTable& dict_methods() {
  static const MethodTable& t =
      *new MethodTable(kDictMethods, sizeof kDictMethods / sizeof kDictMethods[0]);
  return t;
}

static const MethodTable* table_for(Value self) {
  // Only strings, lists and dicts have tables. Any other value gets nullptr, so find_method
  // returns nullptr and method_names returns an empty list.
  switch (self.tag) {
    case Tag::String:
      return &string_methods();
    case Tag::List:
      return &list_methods();
    case Tag::Dict:
      return &dict_methods();
    default:
      return nullptr;
  }
}

const Builtin* find_method(Value self, std::string_view name) {
  const MethodTable* t = table_for(self);
  return t ? t->find(name) : nullptr;
}

std::vector<std::string_view> method_names(Value self) {
  std::vector<std::string_view> out;
  if (const MethodTable* t = table_for(self))
    for (const Builtin* b : t->all()) out.push_back(b->name);
  // The names are sorted here, so the result does not depend on the row order of the table.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace starlark

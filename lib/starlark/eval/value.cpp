// Heap ownership and the ordered dict's hash index.
#include <cstdio>

#include "starlark/eval/bulk.h"
#include "starlark/eval/ops.h"

namespace starlark {

namespace {
thread_local Heap* tls_active = nullptr;
}  // namespace

Heap* active_heap() {
  return tls_active;
}

ActiveHeap::ActiveHeap(Heap& h) : prev_(tls_active) {
  tls_active = &h;
}

ActiveHeap::~ActiveHeap() {
  tls_active = prev_;
}

void Heap::poll() {
  fuel_ = kPollWork;
  if (!cancelled_ && cancel_ && cancel_()) cancelled_ = true;
  if (cancelled_) {
    fuel_ = 0;  // any further work stops at once
    fail_cancelled();
  }
}

Heap::~Heap() {
  // Iterative: a long chain of objects must not recurse.
  while (head_) {
    Object* next = head_->next_;
    delete head_;
    head_ = next;
  }
}

Value Heap::str(std::string s) {
  return Value::object(Tag::String, make<StringObj>(std::move(s)));
}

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

Value Heap::dict() {
  return Value::object(Tag::Dict, make<DictObj>());
}

Value Heap::big(BigInt v) {
  // Bounded so that printing and arithmetic stay fast enough to be cancelled.
  if (v != 0 && boost::multiprecision::msb(v < 0 ? BigInt(-v) : v) >= kMaxIntBits)
    fail(err::int_too_large(kMaxIntBits));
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
  // Built aside and swapped in at the end, so that a cancellation part way
  // leaves the dict as it was. Tombstones are compacted away first so that
  // positions stay dense.
  std::vector<Entry> dense;
  bool compact = live_count != entries.size();
  if (compact) {
    dense.reserve(live_count);
    for (size_t r = 0; r < entries.size(); r++) {
      if (r % 4096 == 0) charge(1024);
      if (entries[r].live) dense.push_back(entries[r]);
    }
  }
  const std::vector<Entry>& es = compact ? dense : entries;
  std::vector<int32_t> fresh(capacity, -1);
  size_t mask = capacity - 1;
  for (size_t e = 0; e < es.size(); e++) {
    if (e % 4096 == 0) charge(1024);
    size_t i = es[e].hash & mask;
    while (fresh[i] != -1) i = (i + 1) & mask;
    fresh[i] = static_cast<int32_t>(e);
  }
  if (compact) entries.swap(dense);
  index.swap(fresh);
}

void DictObj::insert_new(Value key, Value value, uint64_t h) {
  constexpr size_t kLinear = 8;
  // Everything that may stop (a rebuild, a move to a larger block) comes
  // before the entry goes in.
  if ((!index.empty() || entries.size() + 1 > kLinear) &&
      (index.empty() || (entries.size() + 1) * 2 > index.size())) {
    size_t cap = 16;
    while (cap < (live_count + 1) * 3) cap *= 2;
    rebuild(cap);
  }
  make_room(entries, 1);
  entries.push_back({key, value, h, true});
  live_count++;
  if (index.empty()) return;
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

}  // namespace starlark

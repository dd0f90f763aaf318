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

void Heap::set_running(bool on) {
  running_ = on;
  rearm();
  if (on) alarm();  // what the embedder built before may already be too much
}

void Heap::set_limit(size_t bytes) {
  limit_ = bytes;
  rearm();
}

void Heap::set_collect_interval(size_t bytes) {
  interval_ = bytes;
  rearm();
}

// The next allocated_ at which account() has something to do: a collection
// falls due, or the limit is passed.
void Heap::rearm() {
  size_t room = limit_ > live_ ? limit_ - live_ : 0;
  // Near the limit a collection comes sooner, so that garbage made since the
  // last one is reclaimed before it counts against the budget.
  size_t collect_at = std::max(interval_, std::min(live_, room / 2));
  if (allocated_ >= collect_at) collect_due_ = true;
  alarm_ = collect_due_ ? room + 1 : std::min(collect_at, room + 1);
}

void Heap::alarm() {
  rearm();
  if (running_ && live_ + allocated_ > limit_) throw EvalError(err::memory_budget(limit_), Failure::Memory);
}

void Heap::reserve(size_t bytes) {
  if (running_ && live_ + allocated_ + bytes > limit_)
    throw EvalError(err::memory_budget(limit_), Failure::Memory);
  peak_ = std::max(peak_, live_ + allocated_ + bytes);
}

void Heap::sweep() {
  size_t live = 0;
  Object* kept = nullptr;  // the last object kept, whose link is rewritten
  auto link = [&](Object* o) {
    if (kept)
      kept->gc_ = (kept->gc_ & 3) | reinterpret_cast<uintptr_t>(o);
    else
      head_ = o;
  };
  size_t seen = 0;
  for (Object* o = head_; o;) {
    Object* next = o->next();
    if (++seen % 1024 == 0) {
      // The list stays whole where a cancellation may stop the sweep.
      link(o);
      work(4096);
    }
    if (o->gc_ & Object::kMarked) {
      o->gc_ &= ~Object::kMarked;
      live += o->footprint() + kBlockOverhead;
      link(o);
      kept = o;
    } else {
      delete o;
    }
    o = next;
  }
  link(nullptr);
  live_ = live;
  allocated_ = 0;
  collect_due_ = interval_ == 0;
  rearm();
}

Heap::~Heap() {
  // Iterative: a long chain of objects must not recurse.
  while (head_) {
    Object* next = head_->next();
    delete head_;
    head_ = next;
  }
}

Value Heap::str(std::string s) {
  account(StringObj::text_bytes(s));
  return Value::object(Tag::String, make<StringObj>(std::move(s)));
}

Value Heap::borrowed_str(std::string_view s, int64_t code_points) {
  return Value::object(Tag::String, make<StringObj>(s, code_points));
}

Value Heap::list(std::vector<Value> items) {
  account(ListObj::values_bytes(items));
  ListObj* l = make<ListObj>();
  l->items = std::move(items);
  return Value::object(Tag::List, l);
}

Value Heap::tuple(std::vector<Value> items) {
  account(ListObj::values_bytes(items));
  TupleObj* t = make<TupleObj>();
  t->items = std::move(items);
  return Value::object(Tag::Tuple, t);
}

Value Heap::dict() {
  return Value::object(Tag::Dict, make<DictObj>());
}

void ListObj::trace(Marker& m) const {
  for (Value v : items) m.mark(v);
}

void TupleObj::trace(Marker& m) const {
  for (Value v : items) m.mark(v);
}

void ElemsObj::trace(Marker& m) const {
  m.mark(str);
  m.mark(current);
}

void DictObj::trace(Marker& m) const {
  for (const Entry& e : entries) {
    m.mark(e.key);
    m.mark(e.value);
  }
}

size_t DictObj::footprint() const {
  size_t n = sizeof *this;
  if (entries.capacity()) n += entries.capacity() * sizeof(Entry) + kBlockOverhead;
  if (index.capacity()) n += index.capacity() * sizeof(int32_t) + kBlockOverhead;
  return n;
}

size_t BigIntObj::footprint() const {
  return sizeof *this + boost::multiprecision::msb(v < 0 ? BigInt(-v) : v) / 8 + kBlockOverhead;
}

Value Heap::big(BigInt v) {
  // Bounded so that printing and arithmetic stay fast enough to be cancelled.
  if (v != 0 && boost::multiprecision::msb(v < 0 ? BigInt(-v) : v) >= kMaxIntBits)
    fail(err::int_too_large(kMaxIntBits));
  if (v >= std::numeric_limits<int64_t>::min() && v <= std::numeric_limits<int64_t>::max())
    return Value::integer(static_cast<int64_t>(v));
  account(boost::multiprecision::msb(v < 0 ? BigInt(-v) : v) / 8 + kBlockOverhead);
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
    size_t before = index.capacity();
    reserve_bytes(cap * sizeof(int32_t));
    rebuild(cap);
    if (Heap* heap = active_heap(); heap && index.capacity() > before)
      heap->account((index.capacity() - before) * sizeof(int32_t));
  }
  if (entries.size() == entries.capacity()) {
    if (Heap* heap = active_heap())
      make_room_held(*heap, entries, 1);
    else
      make_room(entries, 1);
  }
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

// Starlark values. A Value is a 16-byte tagged word: None, bool, small int and
// float live inline; everything else points at an Object owned by a Heap.
// Invariants: an int that fits in 64 bits is always small (never a BigInt
// object); objects never outlive the Heap that made them, except the static
// builtins, one-byte strings and the strings of a module's literals, which
// belong to no heap.
//
// Memory: a heap counts the bytes its objects hold and, while a module runs,
// reclaims the unreachable ones at safe points (a statement, a loop step, a
// call) once they have grown by as much as was alive after the last
// collection. Roots are the module's variables, the frames' slots, the
// values the evaluator holds on its root stack and those the embedder
// defined or kept. Going over the memory budget ends the evaluation.
#pragma once

#include <algorithm>
#include <boost/multiprecision/cpp_int.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace starlark {

using BigInt = boost::multiprecision::cpp_int;

// The largest magnitude of an int, in bits.
constexpr unsigned kMaxIntBits = 1u << 17;

enum class Tag : uint8_t {
  None,      // the None value
  Bool,      // True / False
  Int,       // int64 fast path
  Float,     // IEEE double
  BigInt,    // int beyond 64 bits (BigIntObj)
  String,    // StringObj
  List,      // ListObj
  Tuple,     // TupleObj
  Dict,      // DictObj
  Range,     // RangeObj
  Function,  // a def or lambda (FunctionObj)
  Builtin,   // native function (Builtin)
  Method,    // a builtin method bound to its receiver (MethodObj)
  Elems,     // the iterable view of a string's elements or code points (ElemsObj)
  Cell,      // internal: a captured variable's box (CellObj), never user-visible
  Unbound,   // internal: a local slot not yet assigned
};

struct Object;

struct Value {
  Tag tag = Tag::None;
  union {
    bool b;
    int64_t i;
    double f;
    Object* o;
  };
  Value() : i(0) {}
  static Value none() { return Value(); }
  static Value boolean(bool v) {
    Value x;
    x.tag = Tag::Bool;
    x.i = 0;
    x.b = v;
    return x;
  }
  static Value integer(int64_t v) {
    Value x;
    x.tag = Tag::Int;
    x.i = v;
    return x;
  }
  static Value real(double v) {
    Value x;
    x.tag = Tag::Float;
    x.f = v;
    return x;
  }
  static Value object(Tag t, Object* p) {
    Value x;
    x.tag = t;
    x.o = p;
    return x;
  }

  bool is_none() const { return tag == Tag::None; }
  bool is_int() const { return tag == Tag::Int || tag == Tag::BigInt; }
  bool is_number() const { return is_int() || tag == Tag::Float; }
  bool is_heap() const { return tag >= Tag::BigInt; }
};

class Marker;

struct Object {
  // The owning heap's list of objects, with two flags in the low bits.
  static constexpr uintptr_t kMarked = 1;   // reached by the running collection
  static constexpr uintptr_t kForeign = 2;  // in no heap: never marked or freed
  uintptr_t gc_ = 0;

  Object* next() const { return reinterpret_cast<Object*>(gc_ & ~uintptr_t(3)); }
  virtual ~Object() = default;
  // Marks every value this object refers to.
  virtual void trace(Marker&) const {}
  // Bytes held: the object and the buffers it owns.
  virtual size_t footprint() const = 0;
};

// Bytes the allocator adds to every block, counted with each object.
constexpr size_t kBlockOverhead = 16;

struct BigIntObj final : Object {
  BigInt v;
  explicit BigIntObj(BigInt x) : v(std::move(x)) {}
  size_t footprint() const override;
};

// Text is either owned or a view of text that outlives the heap (literals in
// the syntax tree, static tables). It is valid UTF-8: the source is checked,
// every escape of a literal denotes a code point (there are no bytes
// literals), the embedder gives only such text, and no operation cuts a code
// point.
// Positions count code points (eval/strings.h). The count is given where the
// maker of a string knows it; else it and, for a long string of wider code
// points, a table of offsets are made on first need and kept, like the hash.
struct StringObj final : Object {
  // Code points between two entries of the offset table.
  static constexpr size_t kMarkStride = 32;

  std::string owned;
  std::string_view s;
  mutable uint64_t hash_ = 0;  // 0 means not yet computed
  mutable int64_t cps_ = -1;   // code points; -1 means not yet counted
  // Byte offset of code point i * kMarkStride, for i up to cps_ / kMarkStride.
  mutable std::unique_ptr<size_t[]> marks_;
  explicit StringObj(std::string x) : owned(std::move(x)), s(owned) {}
  // Borrowed text, with its count of code points where the maker knows it (else -1).
  explicit StringObj(std::string_view borrowed, int64_t code_points)
      : s(borrowed), cps_(code_points) {}
  size_t footprint() const override {
    return sizeof *this + text_bytes(owned) + (marks_ ? marks_bytes(cps_) : 0);
  }
  // Bytes of a string's own block (none while it fits inside the string).
  static size_t text_bytes(const std::string& x) {
    return x.capacity() > 15 ? x.capacity() + 1 + kBlockOverhead : 0;
  }
  // Bytes of the offset table of a string of `cps` code points.
  static size_t marks_bytes(int64_t cps) {
    return (static_cast<size_t>(cps) / kMarkStride + 1) * sizeof(size_t) + kBlockOverhead;
  }
};

// Mutable containers count active iterations so that mutation during a loop fails.
struct ListObj final : Object {
  std::vector<Value> items;
  bool frozen = false;
  uint32_t iterating = 0;
  void trace(Marker& m) const override;
  size_t footprint() const override { return sizeof *this + values_bytes(items); }
  static size_t values_bytes(const std::vector<Value>& v) {
    return v.capacity() ? v.capacity() * sizeof(Value) + kBlockOverhead : 0;
  }
};

class Heap;

// s.elems() and s.codepoints(): iterate the code points of `str`, as strings
// or as ints. Strings wider than a byte are made in `heap`, which owns this
// view; the one being visited is held here, so that a collection in the
// loop's body before the element is assigned does not free it. Every walk of
// the view moves this one slot: code that keeps an element while other code
// runs holds it itself.
struct ElemsObj final : Object {
  Value str;
  Heap* heap;
  Value current;
  bool ints;  // codepoints(): elements are ints
  ElemsObj(Value s, Heap& h, bool as_ints) : str(s), heap(&h), ints(as_ints) {}
  void trace(Marker& m) const override;
  size_t footprint() const override { return sizeof *this; }
};

struct TupleObj final : Object {
  std::vector<Value> items;
  void trace(Marker& m) const override;
  size_t footprint() const override { return sizeof *this + ListObj::values_bytes(items); }
};

struct RangeObj final : Object {
  int64_t start, stop, step;
  RangeObj(int64_t a, int64_t b, int64_t c) : start(a), stop(b), step(c) {}
  size_t footprint() const override { return sizeof *this; }
  int64_t size() const;  // saturates at INT64_MAX
  // The i-th element; callers keep i below size(), so the result fits.
  int64_t at(int64_t i) const {
    return static_cast<int64_t>(static_cast<__int128>(start) + static_cast<__int128>(i) * step);
  }
};

// Insertion-ordered hash map: entries in order (with tombstones), an
// open-addressed index of positions into entries.
struct DictObj final : Object {
  struct Entry {
    Value key, value;
    uint64_t hash;
    bool live;
  };
  std::vector<Entry> entries;
  std::vector<int32_t> index;  // -1 empty, -2 deleted slot, else entry position
  size_t live_count = 0;
  bool frozen = false;
  uint32_t iterating = 0;

  size_t size() const { return live_count; }
  // Position of the entry with this key, or -1. Caller supplies the key's hash.
  int64_t find(Value key, uint64_t hash) const;
  void insert_new(Value key, Value value, uint64_t hash);
  void erase_at(int64_t pos, uint64_t hash);
  void clear();
  void trace(Marker& m) const override;
  size_t footprint() const override;

 private:
  void rebuild(size_t capacity);
};

// Owns every object made during one evaluation. It keeps the evaluation's
// two meters:
//  - work, the cancellation clock: one unit is about one element visited or
//    16 bytes moved, and the cancel check is asked once per kPollWork units,
//    so an evaluation stops within a fraction of a millisecond of work after
//    the check says so, inside a builtin as well as between steps;
//  - memory: bytes held by objects, counted as they are made or grow;
//    collections (run by the evaluator at safe points, which hands over the
//    roots) recount the live ones exactly. While a module runs, needing more
//    than the limit throws (EvalError, Failure::Memory).
class Heap {
 public:
  static constexpr int64_t kPollWork = 1 << 14;
  static constexpr size_t kDefaultLimit = size_t(1) << 30;
  static constexpr size_t kDefaultCollectInterval = size_t(8) << 20;

  Heap() = default;
  Heap(const Heap&) = delete;
  Heap& operator=(const Heap&) = delete;
  ~Heap();

  // Charges work; may throw the cancellation (EvalError, Failure::Cancelled).
  void work(int64_t units) {
    if ((fuel_ -= units) < 0) poll();
  }
  void set_cancel_check(std::function<bool()> check) { cancel_ = std::move(check); }
  bool cancelled() const { return cancelled_; }

  // Counts bytes that objects of this heap newly hold; may throw when over
  // the limit, before the caller allocates them.
  void account(size_t bytes) {
    allocated_ += bytes;
    if (allocated_ >= alarm_) alarm();
  }
  // Checks that a buffer of `bytes` being built (not yet held by an object)
  // fits beside what the heap holds.
  void reserve(size_t bytes);
  // Throwing for the budget is on while a module runs, off while the
  // embedder builds or reads values.
  void set_running(bool on);
  void set_limit(size_t bytes);
  // Bytes made between collections, at least; 0 collects at every safe
  // point (to test that the evaluator roots what it holds).
  void set_collect_interval(size_t bytes);

  bool collection_due() const { return collect_due_; }
  // Frees what `mark_roots` (which marks every root) does not reach.
  template <class F>
  void collect(F&& mark_roots);

  size_t live_bytes() const { return live_; }
  // The most the heap held: live bytes plus those made since, taken before
  // each collection.
  size_t peak_bytes() const { return std::max(peak_, live_ + allocated_); }

  template <class T, class... A>
  T* make(A&&... a) {
    account(sizeof(T) + kBlockOverhead);
    T* p = new T(std::forward<A>(a)...);
    p->gc_ = reinterpret_cast<uintptr_t>(head_);
    head_ = p;
    return p;
  }
  Value str(std::string s);
  Value str(std::string_view s) { return str(std::string(s)); }
  Value str(const char* s) { return str(std::string(s)); }
  // s must outlive the heap; its count of code points, where the embedder
  // knows it, spares the string a count of its own.
  Value borrowed_str(std::string_view s, int64_t code_points = -1);
  Value list(std::vector<Value> items = {});
  Value tuple(std::vector<Value> items = {});
  Value dict();
  Value big(BigInt v);  // normalises to a small int when it fits

 private:
  void poll();
  void alarm();
  void sweep();
  void rearm();

  Object* head_ = nullptr;
  int64_t fuel_ = kPollWork;
  bool cancelled_ = false;  // once asked to stop, every later poll stops too
  std::function<bool()> cancel_;

  size_t limit_ = kDefaultLimit;
  size_t interval_ = kDefaultCollectInterval;
  size_t live_ = 0;       // bytes alive after the last collection
  size_t allocated_ = 0;  // bytes counted since
  size_t peak_ = 0;
  size_t alarm_ = 0;  // allocated_ at which account() looks again
  bool collect_due_ = false;
  bool running_ = false;
};

// Marks objects reachable from the roots; an explicit stack, so that deep
// values need no deep recursion. Marking is work like any other: a
// cancellation stops it part way (which leaves marks that no later
// collection of the stopped evaluation will see).
class Marker {
 public:
  explicit Marker(Heap& h) : heap_(h) {}
  void mark(Value v) {
    if (--credit_ < 0) pay();
    if (v.tag >= Tag::BigInt && v.tag != Tag::Builtin && v.tag != Tag::Unbound) mark(v.o);
  }
  void mark(const Object* o) {
    if (o->gc_ & (Object::kMarked | Object::kForeign)) return;
    const_cast<Object*>(o)->gc_ |= Object::kMarked;
    stack_.push_back(o);
  }
  void drain() {
    while (!stack_.empty()) {
      const Object* o = stack_.back();
      stack_.pop_back();
      o->trace(*this);
    }
  }

 private:
  static constexpr int64_t kCredit = 4096;
  void pay() {
    credit_ = kCredit;
    heap_.work(kCredit);
  }

  Heap& heap_;
  int64_t credit_ = kCredit;
  std::vector<const Object*> stack_;
};

template <class F>
void Heap::collect(F&& mark_roots) {
  peak_ = peak_bytes();
  Marker m(*this);
  mark_roots(m);
  m.drain();
  sweep();
}

// The heap of the evaluation running on this thread, or null outside run();
// walks that are handed no heap charge their work to it.
Heap* active_heap();
inline void charge(int64_t units) {
  if (Heap* h = active_heap()) h->work(units);
}

// Makes a heap the active one for a scope (evaluations may nest).
class ActiveHeap {
 public:
  explicit ActiveHeap(Heap& h);
  ~ActiveHeap();
  ActiveHeap(const ActiveHeap&) = delete;
  ActiveHeap& operator=(const ActiveHeap&) = delete;

 private:
  Heap* prev_;
};

// Typed views; the caller has checked the tag.
inline StringObj* as_str(Value v) {
  return static_cast<StringObj*>(v.o);
}
inline std::string_view sv(Value v) {
  return static_cast<StringObj*>(v.o)->s;
}
inline ListObj* as_list(Value v) {
  return static_cast<ListObj*>(v.o);
}
inline TupleObj* as_tuple(Value v) {
  return static_cast<TupleObj*>(v.o);
}
inline DictObj* as_dict(Value v) {
  return static_cast<DictObj*>(v.o);
}
inline RangeObj* as_range(Value v) {
  return static_cast<RangeObj*>(v.o);
}
inline const BigInt& as_big(Value v) {
  return static_cast<BigIntObj*>(v.o)->v;
}
inline ElemsObj* as_elems(Value v) {
  return static_cast<ElemsObj*>(v.o);
}

}  // namespace starlark

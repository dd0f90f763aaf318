// Value storage (intrusive atomic reference counts), sorted objects, deep
// equality and exact cross-kind number ordering.
#include "jmespath/value.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "block_pool/block_pool.h"
#include "jmespath/error.h"

namespace jmespath {

// Past this nesting, equality gives up with an error instead of recursing further.
constexpr int kMaxValueDepth = 1000;

namespace {

// A search (and the filling of a host's view) makes and frees cells by the
// thousand, so each thread keeps some freed cells for the next ones.
// Every cell takes a block of this size, so that any block serves any cell.
constexpr size_t kCellBytes = 80;

// A cell freed on one thread goes into that thread's free list even if another thread made it.
// This works because every pooled block has the same size, kCellBytes.
thread_local block_pool::FreeList cell_pool;

}  // namespace

// `refs` starts at 1, the reference held by the Value that allocated the cell.
struct Value::Cell {
  // Atomic so that values may be shared between threads that only read them.
  mutable std::atomic<uint32_t> refs{1};
  Cell* next = nullptr;  // link in the per-thread list of cells waiting to be freed
  virtual ~Cell() = default;

  // `size` is the size of the derived HeapCell. A cell larger than kCellBytes, or any cell when
  // pooling is disabled, goes to the global allocator.
  static void* operator new(size_t size) {
    if (!block_pool::kEnabled || size > kCellBytes) return ::operator new(size);
    return cell_pool.take(kCellBytes);
  }
  // Sized by the cell's own type, as the destructor is virtual.
  static void operator delete(void* p, size_t size) {
    // This is the same test as in operator new, so each block returns to the allocator it came
    // from.
    if (!block_pool::kEnabled || size > kCellBytes) {
      ::operator delete(p);
      return;
    }
    cell_pool.give(p);
  }
};

// A HeapCell is either filled at construction, or lazy, holding `source` and `fill` with an empty
// `value` until it is first read.
template <class T>
struct Value::HeapCell : Value::Cell {
  using Fill = void (*)(const void*, T&);
  explicit HeapCell(T v) : value(std::move(v)) {
    static_assert(sizeof(HeapCell) <= kCellBytes, "every cell fits a pooled block");
  }
  HeapCell(const void* source, Fill fill) : source(source), fill(fill) {}

  // Every read checks `fill`; once fill_now has run, `fill` is null and reads go straight to
  // `value`.
  const T& get() const {
    if (fill) [[unlikely]]
      fill_now();
    return value;
  }
  void fill_now() const;

  // `value` is mutable so that the const get() can fill it in.
  mutable T value;
  const void* source = nullptr;
  mutable Fill fill = nullptr;  // set until a lazy cell is filled
};

// Keys that arrive in ascending order are simply appended. Any other key is found by binary
// search: an equal key has its value replaced, otherwise the entry is inserted in order. For
// example, inserting "b" into {a, c} places it before c. std::string compares chars as unsigned,
// which matches key_less.
void Object::insert(std::string key, Value value) {
  if (entries_.empty() || entries_.back().first < key) {
    entries_.emplace_back(std::move(key), std::move(value));
    return;
  }
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const Entry& e, const std::string& k) { return e.first < k; });
  if (it != entries_.end() && it->first == key) {
    it->second = std::move(value);
  } else {
    entries_.emplace(it, std::move(key), std::move(value));
  }
}

// Input that is already sorted skips sorting. Both sorts are stable, so repeated keys stay in the
// order they were given, and the pass below keeps the last of each. For example, [b:1, a:2, b:3]
// sorts to [a:2, b:1, b:3] and compacts to [a:2, b:3].
Object Object::from_entries(std::vector<Entry> entries) {
  auto less = [](const Entry& a, const Entry& b) { return a.first < b.first; };
  if (!std::is_sorted(entries.begin(), entries.end(), less)) {
    if (entries.size() <= 16) {
      // Few keys (a record's fields): a stable insertion sort needs no buffer.
      for (size_t i = 1; i < entries.size(); ++i) {
        for (size_t j = i; j > 0 && less(entries[j], entries[j - 1]); --j)
          std::swap(entries[j], entries[j - 1]);
      }
    } else {
      std::stable_sort(entries.begin(), entries.end(), less);
    }
  }
  // Repeated keys are neighbours now; the last of each run stays.
  size_t kept = 0;
  // `kept` is the length of the compacted prefix. A key equal to the last kept key overwrites that
  // entry's value instead of adding a new entry.
  for (size_t i = 0; i < entries.size(); ++i) {
    if (kept > 0 && entries[kept - 1].first == entries[i].first) {
      entries[kept - 1].second = std::move(entries[i].second);
    } else {
      if (kept != i) entries[kept] = std::move(entries[i]);
      ++kept;
    }
  }
  entries.resize(kept);
  Object out;
  out.entries_ = std::move(entries);
  return out;
}

// Nothing checks the order or uniqueness here; find and insert depend on the caller meeting that
// requirement.
Object Object::from_sorted_entries(std::vector<Entry> entries) {
  Object out;
  out.entries_ = std::move(entries);
  return out;
}

namespace {

// Byte order, deciding on the first byte where it can: most keys differ there.
bool key_less(std::string_view a, std::string_view b) {
  // The cast is needed because plain char may be signed; without it a byte such as 0xC3 would sort
  // before 'a'.
  if (!a.empty() && !b.empty() && a[0] != b[0]) {
    return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
  }
  return a < b;
}

}  // namespace

// This binary search depends on the ascending key order that every constructor of Object keeps.
const Value* Object::find(std::string_view key) const {
  auto it =
      std::lower_bound(entries_.begin(), entries_.end(), key,
                       [](const Entry& e, std::string_view k) { return key_less(e.first, k); });
  if (it != entries_.end() && it->first == key) return &it->second;
  return nullptr;
}

// Copying the union shares the same cell. retain() bumps the count only for owned strings, arrays
// and objects; scalars, exprefs and borrowed strings hold no count.
Value::Value(const Value& other) noexcept
    : kind_(other.kind_), borrowed_(other.borrowed_), u_(other.u_) {
  retain();
}

// Setting `other` to Null makes its destructor release nothing, so the single reference moves
// across to this value.
Value::Value(Value&& other) noexcept : kind_(other.kind_), borrowed_(other.borrowed_), u_(other.u_) {
  other.kind_ = Kind::Null;
  other.borrowed_ = false;
}

Value& Value::operator=(const Value& other) noexcept {
  if (this != &other) {
    // `other` is retained before this value's own cell is released. If `other` lives inside this
    // value's subtree, for example v = v.as_array()[0], releasing first could free it before it is
    // copied.
    other.retain();
    release();
    kind_ = other.kind_;
    borrowed_ = other.borrowed_;
    u_ = other.u_;
  }
  return *this;
}

Value& Value::operator=(Value&& other) noexcept {
  if (this != &other) {
    release();
    kind_ = other.kind_;
    borrowed_ = other.borrowed_;
    u_ = other.u_;
    other.kind_ = Kind::Null;
    other.borrowed_ = false;
  }
  return *this;
}

Value::~Value() {
  release();
}

void Value::retain() const noexcept {
  // Relaxed ordering is enough here, because the copier already holds a reference that keeps the
  // cell alive.
  if (on_heap()) cell_->refs.fetch_add(1, std::memory_order_relaxed);
}

// Freeing a deeply nested value must not recurse once per level: cells that
// become garbage while another cell is being freed are chained through their
// own `next` field and freed by the outermost release.
void Value::release() noexcept {
  // Only the release that takes the count from 1 to 0 frees the cell. acq_rel makes the other
  // threads' earlier accesses visible before the delete.
  if (!on_heap() || cell_->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  thread_local Cell* pending = nullptr;
  thread_local bool draining = false;
  // Deleting a cell destroys its child Values, and their release lands here while draining is set,
  // so they are queued instead of deleted recursively.
  if (draining) {
    cell_->next = pending;
    pending = cell_;
    return;
  }
  draining = true;
  delete cell_;
  // Deleting a queued cell can queue more cells, and the loop runs until none remain. A value
  // nested 1000 levels deep is therefore freed in 1000 iterations, not 1000 stack frames.
  while (pending) {
    Cell* next = pending;
    pending = next->next;
    delete next;
  }
  draining = false;
}

Value Value::boolean(bool b) {
  Value v;
  v.kind_ = Kind::Boolean;
  // Zeroing u_ first keeps all 8 bytes defined, since the copy operations copy the whole union
  // through u_.
  v.u_ = 0;
  v.b_ = b;
  return v;
}

Value Value::unsigned_integer(uint64_t u) {
  Value v;
  v.kind_ = Kind::Unsigned;
  v.u_ = u;
  return v;
}

Value Value::signed_integer(int64_t i) {
  Value v;
  v.kind_ = Kind::Signed;
  v.i_ = i;
  return v;
}

// For example, 5 becomes Unsigned and -5 becomes Signed; signed_integer keeps Signed even for
// values of 0 or more.
Value Value::integer(int64_t i) {
  return i >= 0 ? unsigned_integer(static_cast<uint64_t>(i)) : signed_integer(i);
}

Value Value::floating(double d) {
  Value v;
  v.kind_ = Kind::Float;
  v.d_ = d;
  return v;
}

namespace {
// This is the innermost live meter on this thread. When it is null, charge and tick do nothing, so
// values built outside a search are not metered.
thread_local SearchMeter* running_meter = nullptr;
}  // namespace

// Meters form a stack through `outer_`, so they must be destroyed in the reverse order of
// construction, as scoped objects are.
SearchMeter::SearchMeter(uint64_t limit, CancelCheck cancelled)
    : limit_(limit), cancelled_(cancelled), outer_(running_meter) {
  running_meter = this;
}
SearchMeter::~SearchMeter() {
  running_meter = outer_;
}

// The position is 0 because cancellation belongs to no token.
void SearchMeter::poll() {
  if (cancelled_ && cancelled_())
    throw_runtime_error(ErrorCode::Cancelled, reason::search_cancelled(), 0);
}

// `used_` only grows during a search; going over `limit_` throws TooLarge. Charged units also
// count as work. For example, an array of 3 items charges 4.
void SearchMeter::charge(uint64_t units) {
  SearchMeter* m = running_meter;
  if (!m) return;
  m->used_ += units;
  if (m->used_ > m->limit_) throw_runtime_error(ErrorCode::TooLarge, reason::search_too_large(), 0);
  tick(units);
}

void SearchMeter::tick(uint64_t units) {
  SearchMeter* m = running_meter;
  if (!m) return;
  uint64_t before = m->work_;
  m->work_ += units;
  // A poll happens only when the work count crosses a multiple of kPollInterval (4096). For
  // example, going from 4090 to 4100 polls once, and a single large tick that crosses several
  // multiples still polls once.
  if (before / kPollInterval != m->work_ / kPollInterval) m->poll();
}

Value Value::string(std::string s) {
  // The +1 makes even an empty string cost something; a 20-byte string costs 20 / 8 + 1 = 3 units.
  SearchMeter::charge(s.size() / 8 + 1);
  Value v;
  v.cell_ = new HeapCell<std::string>(std::move(s));
  v.kind_ = Kind::String;
  return v;
}

Value Value::array(Array items) {
  SearchMeter::charge(items.size() + 1);
  Value v;
  v.cell_ = new HeapCell<Array>(std::move(items));
  v.kind_ = Kind::Array;
  return v;
}

Value Value::object(Object entries) {
  SearchMeter::charge(entries.size() + 1);
  Value v;
  v.cell_ = new HeapCell<Object>(std::move(entries));
  v.kind_ = Kind::Object;
  return v;
}

// No cell is made and nothing is charged; the Value keeps a pointer to the host's string.
Value Value::borrowed_string(const std::string& s) {
  Value v;
  v.kind_ = Kind::String;
  v.borrowed_ = true;
  v.text_ = &s;
  return v;
}

template <class T>
void Value::HeapCell<T>::fill_now() const {
  // The host's values are no part of what the search makes.
  struct Paused {
    SearchMeter* meter = running_meter;
    Paused() { running_meter = nullptr; }
    ~Paused() { running_meter = meter; }
  } paused;
  // `fill` is cleared before `f` runs, and `f` writes directly into `value`.
  Fill f = fill;
  fill = nullptr;
  f(source, value);
}

// The array stays empty, and uncharged, until as_array first reads it.
Value Value::lazy_array(const void* source, ArrayFill fill) {
  Value v;
  v.cell_ = new HeapCell<Array>(source, fill);
  v.kind_ = Kind::Array;
  return v;
}

Value Value::lazy_object(const void* source, ObjectFill fill) {
  Value v;
  v.cell_ = new HeapCell<Object>(source, fill);
  v.kind_ = Kind::Object;
  return v;
}

Value Value::expref(const Node* node) {
  Value v;
  v.kind_ = Kind::Expref;
  v.node_ = node;
  return v;
}

// Non-numbers give 0.0. An integer above 2^53 may round to the nearest double.
double Value::to_double() const {
  switch (kind_) {
    case Kind::Unsigned:
      return static_cast<double>(u_);
    case Kind::Signed:
      return static_cast<double>(i_);
    case Kind::Float:
      return d_;
    default:
      return 0.0;
  }
}

// Owned strings are never lazy, so `value` is read without going through get().
const std::string& Value::as_string() const {
  if (borrowed_) return *text_;
  return static_cast<const HeapCell<std::string>*>(cell_)->value;
}

const Array& Value::as_array() const {
  return static_cast<const HeapCell<Array>*>(cell_)->get();
}

const Object& Value::as_object() const {
  return static_cast<const HeapCell<Object>*>(cell_)->get();
}

// Numbers, including 0, and exprefs fall to the default case and are true. For a lazy array or
// object, this call fills it.
bool Value::truthy() const {
  switch (kind_) {
    case Kind::Null:
      return false;
    case Kind::Boolean:
      return b_;
    case Kind::String:
      return !as_string().empty();
    case Kind::Array:
      return !as_array().empty();
    case Kind::Object:
      return !as_object().empty();
    default:
      return true;
  }
}

const char* Value::type_name() const {
  switch (kind_) {
    case Kind::Null:
      return "null";
    case Kind::Boolean:
      return "boolean";
    case Kind::String:
      return "string";
    case Kind::Array:
      return "array";
    case Kind::Object:
      return "object";
    case Kind::Expref:
      return "expref";
    default:
      return "number";
  }
}

namespace {

// Exact comparison of a signed integer with a double.
int compare_int_double(int64_t i, double d) {
  if (std::isnan(d)) return 2;
  if (d >= 9223372036854775808.0) return -1;
  if (d < -9223372036854775808.0) return 1;
  double t = std::trunc(d);
  auto ti = static_cast<int64_t>(t);
  if (i != ti) return i < ti ? -1 : 1;
  // Equal whole parts leave the fraction to decide. For example, i = 3 with d = 3.5 gives -1, and
  // i = -3 with d = -3.5 gives 1.
  return t == d ? 0 : (d > t ? -1 : 1);
}

int compare_uint_double(uint64_t u, double d) {
  if (u <= static_cast<uint64_t>(INT64_MAX)) return compare_int_double(static_cast<int64_t>(u), d);
  if (std::isnan(d)) return 2;
  if (d >= 18446744073709551616.0) return -1;
  // Here u lies in [2^63, 2^64). A d in that same range is a whole number, since doubles there are
  // 2048 apart, so converting it to uint64 is exact.
  if (d < 9223372036854775808.0) return 1;
  auto du = static_cast<uint64_t>(d);  // d is integral in this range
  return u == du ? 0 : (u < du ? -1 : 1);
}

template <class T>
int three_way(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Reverses the result for swapped operands, while leaving the unordered marker 2 unchanged.
int flip(int c) {
  return c == 2 ? 2 : -c;
}

bool equal_at(const Value& a, const Value& b, int depth);

// This is called only when both values are arrays or both are objects. Objects keep their keys
// sorted, so equal objects line up entry by entry and can be walked in step.
bool equal_containers(const Value& a, const Value& b, int depth) {
  if (a.is_array()) {
    const Array& x = a.as_array();
    const Array& y = b.as_array();
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i) {
      if (!equal_at(x[i], y[i], depth + 1)) return false;
    }
    return true;
  }
  const Object& x = a.as_object();
  const Object& y = b.as_object();
  if (x.size() != y.size()) return false;
  for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
    if (i->first != j->first || !equal_at(i->second, j->second, depth + 1)) return false;
  }
  return true;
}

bool equal_at(const Value& a, const Value& b, int depth) {
  if (depth > kMaxValueDepth) throw_runtime_error(ErrorCode::TooDeep, reason::value_too_deep(), 0);
  SearchMeter::tick();
  // Numbers are compared before kinds, so 1 as Unsigned equals 1.0 as Float. A NaN compares as 2,
  // so it never equals anything, not even itself.
  if (a.is_number() && b.is_number()) return compare_numbers(a, b) == 0;
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Value::Kind::Null:
      return true;
    case Value::Kind::Boolean:
      return a.as_bool() == b.as_bool();
    case Value::Kind::String:
      // A text shared by both sides (a repeated part) needs no comparing.
      if (&a.as_string() == &b.as_string()) return true;
      // Work is counted per 64 bytes of string compared.
      SearchMeter::tick(a.as_string().size() / 64);
      return a.as_string() == b.as_string();
    case Value::Kind::Expref:
      // Two exprefs are equal only if they refer to the same parse node.
      return a.as_expref() == b.as_expref();
    default:
      return equal_containers(a, b, depth);
  }
}

}  // namespace

int compare_numbers(const Value& a, const Value& b) {
  using K = Value::Kind;
  switch (a.kind()) {
    case K::Unsigned:
      if (b.kind() == K::Unsigned) return three_way(a.as_unsigned(), b.as_unsigned());
      // A negative Signed value is below every Unsigned value, which gives 1 here; otherwise both
      // fit in uint64 and are compared that way.
      if (b.kind() == K::Signed)
        return b.as_signed() < 0
                   ? 1
                   : three_way<uint64_t>(a.as_unsigned(), static_cast<uint64_t>(b.as_signed()));
      return compare_uint_double(a.as_unsigned(), b.as_float());
    case K::Signed:
      if (b.kind() == K::Signed) return three_way(a.as_signed(), b.as_signed());
      if (b.kind() == K::Unsigned) return flip(compare_numbers(b, a));
      return compare_int_double(a.as_signed(), b.as_float());
    // In this branch `a` is a Float. Float against an integer is answered from the integer's side
    // and flipped.
    default:
      if (b.kind() == K::Float) {
        double x = a.as_float(), y = b.as_float();
        if (std::isnan(x) || std::isnan(y)) return 2;
        return three_way(x, y);
      }
      return flip(compare_numbers(b, a));
  }
}

bool equal(const Value& a, const Value& b) {
  // Depth starts at 0, so values nested more than kMaxValueDepth levels throw TooDeep.
  return equal_at(a, b, 0);
}

}  // namespace jmespath

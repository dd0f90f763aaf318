// The engine's value: null, boolean, unsigned / signed integer, floating-point
// number, string, array, object and expression reference.
//
// Invariants: a Value is 16 bytes; scalars live inline, strings, arrays and
// objects in immutable reference-counted heap cells shared by every copy, so
// copying a Value (and so any search result) never copies a subtree. An
// Object keeps its keys in ascending byte order; integers keep their kind,
// and numbers of different kinds compare by exact value.
//
// A host may also hand the engine a view of data it holds: a borrowed string
// refers to the host's text, and a lazy array or object is filled from the
// host's structure on first read, so that a search pays only for the parts it
// visits. The host keeps that data alive and unchanged while any copy of such a
// value lives, and a lazy value is read by one thread until it is filled.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jmespath {

class Value;
struct Node;
using Array = std::vector<Value>;

class Object;

class Value {
 public:
  enum class Kind : uint8_t {
    Null,      // also the default
    Boolean,   // true or false
    Unsigned,  // integer >= 0 as given by the builder
    Signed,    // integer kept signed (negative ones from literals)
    Float,     // double; integral values stay floats
    String,    // UTF-8 text
    Array,     // ordered values
    Object,    // keys in ascending byte order
    Expref,    // unevaluated expression, valid while its Expression lives
  };

  Value() noexcept : kind_(Kind::Null), u_(0) {}
  Value(const Value& other) noexcept;
  Value(Value&& other) noexcept;
  Value& operator=(const Value& other) noexcept;
  Value& operator=(Value&& other) noexcept;
  ~Value();

  static Value null() { return Value(); }
  static Value boolean(bool b);
  static Value unsigned_integer(uint64_t u);
  static Value signed_integer(int64_t i);
  // Unsigned when >= 0, signed otherwise.
  static Value integer(int64_t i);
  static Value floating(double d);
  static Value string(std::string s);
  static Value array(Array items);
  static Value object(Object entries);
  static Value expref(const Node* node);
  // A string whose text stays with the host (see above).
  static Value borrowed_string(const std::string& s);
  // An array or object whose entries `fill(source, out)` makes on first read;
  // filling charges the running search nothing, as the values are the host's.
  using ArrayFill = void (*)(const void* source, Array& out);
  using ObjectFill = void (*)(const void* source, Object& out);
  static Value lazy_array(const void* source, ArrayFill fill);
  static Value lazy_object(const void* source, ObjectFill fill);

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::Null; }
  bool is_number() const {
    return kind_ == Kind::Unsigned || kind_ == Kind::Signed || kind_ == Kind::Float;
  }
  bool is_string() const { return kind_ == Kind::String; }
  bool is_array() const { return kind_ == Kind::Array; }
  bool is_object() const { return kind_ == Kind::Object; }

  bool as_bool() const { return b_; }
  uint64_t as_unsigned() const { return u_; }
  int64_t as_signed() const { return i_; }
  double as_float() const { return d_; }
  // The number as a double, whatever its kind.
  double to_double() const;
  const std::string& as_string() const;
  const Array& as_array() const;
  const Object& as_object() const;
  const Node* as_expref() const { return node_; }

  // JMESPath truthiness: false, null and empty strings, arrays and objects are false.
  bool truthy() const;
  // "null", "boolean", "number", "string", "array", "object" or "expref".
  const char* type_name() const;

 private:
  struct Cell;
  template <class T>
  struct HeapCell;

  void retain() const noexcept;
  void release() noexcept;
  bool on_heap() const {
    return (kind_ == Kind::String && !borrowed_) || kind_ == Kind::Array || kind_ == Kind::Object;
  }

  Kind kind_;
  bool borrowed_ = false;  // a String whose text is the host's (`text_`)
  union {
    bool b_;
    uint64_t u_;
    int64_t i_;
    double d_;
    Cell* cell_;
    const Node* node_;
    const std::string* text_;
  };
};

// Entries sorted by key bytes; inserting an existing key replaces its value.
class Object {
 public:
  using Entry = std::pair<std::string, Value>;

  void insert(std::string key, Value value);
  // Entries in any order, sorted once; of repeated keys the last value stays.
  static Object from_entries(std::vector<Entry> entries);
  // Entries whose keys the caller has put in ascending order, each once.
  static Object from_sorted_entries(std::vector<Entry> entries);
  const Value* find(std::string_view key) const;
  void reserve(size_t n) { entries_.reserve(n); }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<Entry>::const_iterator end() const { return entries_.end(); }

 private:
  std::vector<Entry> entries_;
};

// Asked now and then while a search runs; true ends the search with a
// Cancelled error (the host's Ctrl-C, say).
using CancelCheck = bool (*)();

// Counts what one search makes (array and object entries, string bytes / 8),
// so that a search whose values double at every step (`[@, @] | [@, @] | ...`,
// then flattened or written out) ends with an error instead of taking all
// memory; and counts the work it does (steps, comparisons, bytes scanned), so
// that a long search polls its cancel check every kPollInterval units. Active
// on its thread for its lifetime; searches nest.
class SearchMeter {
 public:
  static constexpr uint64_t kDefaultLimit = uint64_t{1} << 23;
  static constexpr uint64_t kPollInterval = uint64_t{1} << 12;
  explicit SearchMeter(uint64_t limit = kDefaultLimit, CancelCheck cancelled = nullptr);
  ~SearchMeter();
  SearchMeter(const SearchMeter&) = delete;
  SearchMeter& operator=(const SearchMeter&) = delete;

  // Charges the running search, if any; throws the runtime error past its limit.
  static void charge(uint64_t units);
  // Counts work that makes nothing; throws the Cancelled error once the check says so.
  static void tick(uint64_t units = 1);

 private:
  void poll();

  uint64_t used_ = 0;
  uint64_t limit_;
  uint64_t work_ = 0;
  CancelCheck cancelled_;
  SearchMeter* outer_;
};

// Deep equality; numbers by value across kinds. Throws a runtime error past the depth bound.
bool equal(const Value& a, const Value& b);
// Orders two numbers by exact value: -1, 0 or 1; 2 when unordered (NaN).
int compare_numbers(const Value& a, const Value& b);

}  // namespace jmespath

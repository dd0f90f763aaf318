// The neutral value tree: the buffered copy of a Python value that unions and
// flattened records read from (possibly several times), and the dynamic JSON value
// of the records that carry free-form JSON.
//
// Invariants: a tree is never deeper than kMaxDepth (every builder checks); map
// entries keep the input's order and may repeat keys (a buffered Python mapping
// can); a JSON object built with `insert` keeps its keys unique.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrune::serde {

// Deepest nesting of containers accepted anywhere in the kit; deeper input (and
// self-containing input) fails with "recursion limit exceeded".
inline constexpr int kMaxDepth = 1024;

class Value {
 public:
  enum class Kind : uint8_t {
    kNull,   // None / JSON null
    kBool,   // boolean
    kU64,    // non-negative integer
    kI64,    // negative integer
    kF64,    // 64-bit float
    kStr,    // UTF-8 text
    kBytes,  // byte string (only from Python bytes)
    kList,   // sequence of values
    kMap,    // (key, value) entries in input order
  };
  using List = std::vector<Value>;
  using Entry = std::pair<Value, Value>;
  using Map = std::vector<Entry>;

  Value() = default;
  static Value null() { return Value(); }
  static Value boolean(bool b) { Value v(Kind::kBool); v.b_ = b; return v; }
  // `width` is the narrowest integer kind (8, 16, 32, 64) the input used; only
  // identifiers care (they accept 8- and 64-bit integers only).
  static Value u64(uint64_t u, uint8_t width = 64) { Value v(Kind::kU64); v.u_ = u; v.width_ = width; return v; }
  static Value i64(int64_t i, uint8_t width = 64);
  static Value integer(int64_t i) { return i < 0 ? i64(i) : u64(static_cast<uint64_t>(i)); }
  static Value f64(double f) { Value v(Kind::kF64); v.f_ = f; return v; }
  static Value str(std::string s) { Value v(Kind::kStr); v.s_ = std::move(s); return v; }
  static Value bytes(std::string s) { Value v(Kind::kBytes); v.s_ = std::move(s); return v; }
  static Value list(List items = {}) { Value v(Kind::kList); v.list_ = std::move(items); return v; }
  static Value map(Map entries = {}) { Value v(Kind::kMap); v.map_ = std::move(entries); return v; }

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::kNull; }
  bool is_str() const { return kind_ == Kind::kStr; }
  bool is_list() const { return kind_ == Kind::kList; }
  bool is_map() const { return kind_ == Kind::kMap; }
  bool as_bool() const { return b_; }
  uint64_t as_u64() const { return u_; }
  int64_t as_i64() const { return i_; }
  double as_f64() const { return f_; }
  uint8_t width() const { return width_; }
  const std::string& as_str() const { return s_; }  // text or bytes
  std::string& as_str() { return s_; }
  const List& as_list() const { return list_; }
  List& as_list() { return list_; }
  const Map& as_map() const { return map_; }
  Map& as_map() { return map_; }

  // JSON object insertion: a key already present keeps its place and takes the new value.
  void insert(std::string key, Value value);
  // First entry whose key is the text `key`, or null.
  const Value* find(std::string_view key) const;

  friend bool operator==(const Value& a, const Value& b);

 private:
  explicit Value(Kind k) : kind_(k) {}

  Kind kind_ = Kind::kNull;
  uint8_t width_ = 64;
  bool b_ = false;
  union {
    uint64_t u_ = 0;
    int64_t i_;
    double f_;
  };
  std::string s_;
  List list_;
  Map map_;
};

}  // namespace kestrune::serde

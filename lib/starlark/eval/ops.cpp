// Type names, truth, repr/str, equality, ordering and hashing. Recursive walks
// carry a depth and fail past kMaxDepth; repr prints a cycle as [...] / {...}.
#include "starlark/eval/ops.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "starlark/eval/bulk.h"
#include "starlark/eval/runtime.h"
#include "starlark/eval/strings.h"
#include "starlark/eval/unicode.h"

namespace starlark {

// Int and BigInt both report "int", so the name does not depend on how large the value is stored;
// Builtin and Method share one name, and any tag not listed reports "internal".
const char* type_name(Value v) {
  switch (v.tag) {
    case Tag::None:
      return "NoneType";
    case Tag::Bool:
      return "bool";
    case Tag::Int:
    case Tag::BigInt:
      return "int";
    case Tag::Float:
      return "float";
    case Tag::String:
      return "string";
    case Tag::List:
      return "list";
    case Tag::Tuple:
      return "tuple";
    case Tag::Dict:
      return "dict";
    case Tag::Range:
      return "range";
    case Tag::Function:
      return "function";
    case Tag::Builtin:
    case Tag::Method:
      return "builtin_function_or_method";
    case Tag::Elems:
      return as_elems(v)->ints ? "string.codepoints" : "string.elems";
    default:
      return "internal";
  }
}

bool truth(Value v) {
  switch (v.tag) {
    case Tag::None:
      return false;
    case Tag::Bool:
      return v.b;
    case Tag::Int:
      return v.i != 0;
    case Tag::BigInt:
      return true;
    case Tag::Float:
      return v.f != 0.0;
    case Tag::String:
      return !sv(v).empty();
    case Tag::List:
      return !as_list(v)->items.empty();
    case Tag::Tuple:
      return !as_tuple(v)->items.empty();
    case Tag::Dict:
      return as_dict(v)->size() != 0;
    case Tag::Range:
      return as_range(v)->size() != 0;
    default:
      return true;
  }
}

static void quote_into(std::string& out, std::string_view s) {
  static const char* hex = "0123456789abcdef";
  out.push_back('"');
  for (size_t i = 0, charged = 0; i < s.size(); i++) {
    // After a multibyte sequence, i can jump several bytes at once, so the test uses >= rather
    // than ==; the next chunk is still charged and room is reserved for it before any byte of it
    // is written.
    if (i >= charged) {
      size_t part = std::min(kChunkBytes, s.size() - i);
      charged = i + part;
      charge_bytes(part);
      make_room(out, 4 * part + 1);  // \x escapes take four bytes
    }
    unsigned char c = s[i];
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      default:
        break;
    }
    // Control bytes and DEL become two-digit hex escapes: byte 0x1b gives hex[1] and hex[11], so
    // it prints as \x1b.
    if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    } else if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      // Code points that do not print are escaped, as both Python and
      // starlark-rust show them: \xNN, \uNNNN or \UNNNNNNNN.
      uint32_t cp;
      // n is the length of the sequence that was decoded; it is used both to copy a printable
      // character whole and to step past it.
      size_t n = decode_utf8(s, i, &cp);
      if (cp_printable_beyond_ascii(cp)) {
        out += s.substr(i, n);
      } else {
        // The escape width is the smallest of 2, 4 or 8 hex digits that holds cp: a non-printable
        // 0x85 prints as \x85, and a non-printable 0xE0001 prints as \U000e0001.
        int digits = cp < 0x100 ? 2 : cp < 0x10000 ? 4 : 8;
        out += digits == 2 ? "\\x" : digits == 4 ? "\\u" : "\\U";
        for (int k = digits - 1; k >= 0; k--) out.push_back(hex[(cp >> (4 * k)) & 15]);
      }
      // The loop's own i++ consumes the last byte, so only n - 1 are added here.
      i += n - 1;
    }
  }
  out.push_back('"');
}

namespace {
// Containers on the current repr path, for cycle detection, and the heap
// its work is charged to.
struct ReprState {
  // Holds the containers from the outermost one down to the current one. Each is pushed before its
  // children and popped after them, so only ancestors are on the path; a list that appears twice
  // side by side is printed twice and not reported as a cycle.
  std::vector<Object*> path;
  // May be null; every use checks for that before charging work.
  Heap* meter = active_heap();
};

void repr_rec(std::string& out, Value v, ReprState& st);

void repr_seq(std::string& out, const std::vector<Value>& items, ReprState& st, char open,
              char close, bool tuple) {
  out.push_back(open);
  for (size_t i = 0; i < items.size(); i++) {
    if (st.meter) st.meter->work(1);
    make_room(out, 64);
    if (i) out += ", ";
    repr_rec(out, items[i], st);
  }
  // A one-element tuple needs a trailing comma to read as a tuple, so (1,) prints as "(1,)", while
  // an empty tuple prints as "()".
  if (tuple && items.size() == 1) out.push_back(',');
  out.push_back(close);
}

void repr_rec(std::string& out, Value v, ReprState& st) {
  switch (v.tag) {
    case Tag::None:
      out += "None";
      return;
    case Tag::Bool:
      out += v.b ? "True" : "False";
      return;
    case Tag::Int:
    case Tag::BigInt:
      out += int_to_string(v);
      return;
    case Tag::Float:
      out += format_float(v.f);
      return;
    case Tag::String:
      quote_into(out, sv(v));
      return;
    case Tag::Range: {
      RangeObj* r = as_range(v);
      out += "range(";
      // The start is printed only when it cannot be left out: range(0, 5, 1) prints as "range(5)",
      // range(2, 5) as "range(2, 5)", and range(0, 10, 2) keeps all three numbers.
      if (r->start != 0 || r->step != 1) out += std::to_string(r->start) + ", ";
      out += std::to_string(r->stop);
      if (r->step != 1) out += ", " + std::to_string(r->step);
      out += ")";
      return;
    }
    case Tag::Elems:
      quote_into(out, sv(as_elems(v)->str));
      out += as_elems(v)->ints ? ".codepoints()" : ".elems()";
      return;
    case Tag::Function:
      out += "<function " + std::string(as_function(v)->name()) + ">";
      return;
    case Tag::Builtin:
      out += "<built-in function " + std::string(as_builtin(v)->name) + ">";
      return;
    case Tag::Method: {
      MethodObj* m = as_method(v);
      out +=
          "<built-in method " + std::string(m->fn->name) + " of " + type_name(m->self) + " value>";
      return;
    }
    default:
      break;
  }
  // Containers: guard against cycles and depth.
  bool is_list = v.tag == Tag::List, is_dict = v.tag == Tag::Dict;
  // A linear search of the ancestors; its cost grows with depth, which the check below caps at
  // kMaxDepth.
  if (std::find(st.path.begin(), st.path.end(), v.o) != st.path.end()) {
    out += is_dict ? "{...}" : (is_list ? "[...]" : "(...)");
    return;
  }
  if (st.path.size() >= static_cast<size_t>(kMaxDepth) || native_stack_short())
    fail(err::kNestingDepth);
  st.path.push_back(v.o);
  if (is_list) {
    repr_seq(out, as_list(v)->items, st, '[', ']', false);
  } else if (v.tag == Tag::Tuple) {
    repr_seq(out, as_tuple(v)->items, st, '(', ')', true);
  } else if (is_dict) {
    out.push_back('{');
    bool first = true;
    for (auto& e : as_dict(v)->entries) {
      // Dead entries are skipped. The entries vector is walked in its stored order, so keys print
      // in that order.
      if (!e.live) continue;
      if (st.meter) st.meter->work(1);
      make_room(out, 64);
      if (!first) out += ", ";
      first = false;
      repr_rec(out, e.key, st);
      out += ": ";
      repr_rec(out, e.value, st);
    }
    out.push_back('}');
  }
  st.path.pop_back();
}
}  // namespace

// Each call starts with an empty path, so cycle detection never spans two separate calls.
void repr_into(std::string& out, Value v) {
  ReprState st;
  repr_rec(out, v, st);
}

std::string repr(Value v) {
  std::string out;
  repr_into(out, v);
  return out;
}

// Only a top-level string goes unquoted; a string inside a container is still quoted by repr, so
// str(["a"]) gives ["a"].
std::string str(Value v) {
  if (v.tag == Tag::String) return std::string(sv(v));
  return repr(v);
}

// ---- equality and ordering ----

namespace {
bool equal_rec(Value a, Value b, int depth);

// Walks over containers charge one unit per element: values that share
// parts can make a walk far longer than the heap is large.
bool seq_equal(const std::vector<Value>& x, const std::vector<Value>& y, int depth) {
  // The length check comes first, so sequences of different lengths return false without the stack
  // check or any element walk.
  if (x.size() != y.size()) return false;
  if (native_stack_short()) fail(err::kRecursionDepth);
  Heap* meter = active_heap();
  for (size_t i = 0; i < x.size(); i++) {
    if (meter) meter->work(1);
    if (!equal_rec(x[i], y[i], depth + 1)) return false;
  }
  return true;
}

// Equality here ignores order: each live entry of x is looked up in y by its stored hash. With
// equal sizes and unique keys, a match for every key means both dicts hold the same key set.
bool dict_equal(DictObj* x, DictObj* y, int depth) {
  if (x->size() != y->size()) return false;
  if (native_stack_short()) fail(err::kRecursionDepth);
  Heap* meter = active_heap();
  for (auto& e : x->entries) {
    if (!e.live) continue;
    if (meter) meter->work(1);
    // A negative index means the key is absent from y.
    int64_t at = y->find(e.key, e.hash);
    if (at < 0 || !equal_rec(e.value, y->entries[at].value, depth + 1)) return false;
  }
  return true;
}

bool equal_rec(Value a, Value b, int depth) {
  if (depth > kMaxDepth) fail(err::kRecursionDepth);
  // A fast path for two small ints that skips the general numeric comparison.
  if (a.tag == Tag::Int && b.tag == Tag::Int) return a.i == b.i;
  if (a.is_number() && b.is_number()) {
    if (a.tag == Tag::Float && b.tag == Tag::Float)
      return a.f == b.f || (std::isnan(a.f) && std::isnan(b.f));
    if (a.tag == Tag::Float) return float_int_cmp(a.f, b) == 0;
    // float_int_cmp takes the float first, so the arguments are swapped when only b is a float.
    if (b.tag == Tag::Float) return float_int_cmp(b.f, a) == 0;
    return int_cmp(a, b) == 0;
  }
  if (a.tag != b.tag) return false;
  switch (a.tag) {
    case Tag::None:
      return true;
    case Tag::Bool:
      return a.b == b.b;
    case Tag::String:
      // Comparing the object pointers first skips the byte comparison when a string is compared
      // with itself.
      return a.o == b.o || bytes_equal(sv(a), sv(b));
    case Tag::List:
      return seq_equal(as_list(a)->items, as_list(b)->items, depth);
    case Tag::Tuple:
      return seq_equal(as_tuple(a)->items, as_tuple(b)->items, depth);
    case Tag::Dict:
      return dict_equal(as_dict(a), as_dict(b), depth);
    // Ranges are equal when they produce the same sequence. Empty ranges are equal whatever their
    // bounds, and one-element ranges need only the same start: range(0, 1, 5) equals range(0, 1).
    // Likewise range(0, 10, 2) equals range(0, 9, 2), since both have size 5, start 0 and step 2.
    case Tag::Range: {
      RangeObj *x = as_range(a), *y = as_range(b);
      int64_t n = x->size();
      if (n != y->size()) return false;
      if (n == 0) return true;
      if (x->start != y->start) return false;
      return n == 1 || x->step == y->step;
    }
    case Tag::Method: {
      // Bound to the same receiver: one object, or equal strings (immutable).
      MethodObj *x = as_method(a), *y = as_method(b);
      if (x->fn != y->fn || x->self.tag != y->self.tag) return false;
      return x->self.tag == Tag::String ? sv(x->self) == sv(y->self) : x->self.o == y->self.o;
    }
    default:
      // Any other tag is equal only to the very same object.
      return a.o == b.o;
  }
}

int compare_rec(Value a, Value b, std::string_view op, int depth);

// Comparison is lexicographic: the first unequal pair decides, and when one sequence is a prefix
// of the other, the shorter one is less, so [1, 2] against [1, 2, 0] gives -1.
int seq_compare(const std::vector<Value>& x, const std::vector<Value>& y, std::string_view op,
                int depth) {
  if (native_stack_short()) fail(err::kRecursionDepth);
  Heap* meter = active_heap();
  size_t n = std::min(x.size(), y.size());
  for (size_t i = 0; i < n; i++) {
    if (meter) meter->work(1);
    // equal_rec runs first so that equal but unordered elements, such as None and None, are passed
    // over; compare_rec, which fails on those, only sees the first differing pair.
    if (!equal_rec(x[i], y[i], depth + 1)) return compare_rec(x[i], y[i], op, depth + 1);
  }
  return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
}

int float_cmp(double x, double y) {
  bool nx = std::isnan(x), ny = std::isnan(y);
  // NaN sorts above every other float and is equal to itself, which gives floats a total order:
  // float_cmp(NaN, 1.0) is 1.
  if (nx || ny) return nx && ny ? 0 : (nx ? 1 : -1);
  return x < y ? -1 : (x > y ? 1 : 0);
}

int compare_rec(Value a, Value b, std::string_view op, int depth) {
  if (depth > kMaxDepth) fail(err::kRecursionDepth);
  if (a.is_number() && b.is_number()) {
    if (a.tag == Tag::Float && b.tag == Tag::Float) return float_cmp(a.f, b.f);
    if (a.tag == Tag::Float) return float_int_cmp(a.f, b);
    // Negated because the call compares b against a.
    if (b.tag == Tag::Float) return -float_int_cmp(b.f, a);
    return int_cmp(a, b);
  }
  if (a.tag == b.tag) {
    switch (a.tag) {
      case Tag::Bool:
        // False is less than True: 0 - 1 gives -1.
        return int(a.b) - int(b.b);
      case Tag::String:
        return bytes_compare(sv(a), sv(b));
      case Tag::List:
        return seq_compare(as_list(a)->items, as_list(b)->items, op, depth);
      case Tag::Tuple:
        return seq_compare(as_tuple(a)->items, as_tuple(b)->items, op, depth);
      default:
        break;
    }
  }
  // Reached by values of different non-numeric types and by types with no order, e.g. None < None.
  fail(err::unordered(op, type_name(a), type_name(b)));
}
}  // namespace

bool equal(Value a, Value b) {
  return equal_rec(a, b, 0);
}

int compare(Value a, Value b, std::string_view op) {
  return compare_rec(a, b, op, 0);
}

// ---- hashing ----

uint64_t hash_bytes(std::string_view s) {
  // FNV-1a, finished with a mix so that low bits spread well.
  uint64_t h = 1469598103934665603ull;
  // Hashing in chunks gives the same value as a single pass, because each byte gets the same step
  // either way; it only spreads the charging out, at four units per byte, ahead of each chunk.
  while (s.size() > kChunkBytes) {
    charge_bytes(4 * kChunkBytes);  // a byte at a time: slower than a copy
    for (unsigned char c : s.substr(0, kChunkBytes)) h = (h ^ c) * 1099511628211ull;
    s.remove_prefix(kChunkBytes);
  }
  charge_bytes(4 * s.size());
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  // Setting the low bit means the result is never zero. The string cache uses zero to mean "not
  // yet computed", so a cached hash is never mistaken for a missing one.
  return h | 1;
}

// Scrambles a fixed-width value; used for bools, small ints, float bit patterns and pointers.
static uint64_t mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebull;
  x ^= x >> 31;
  return x;
}

// Every integer whose magnitude is at most 2^53 is exactly representable as a double.
constexpr int64_t kExactFloat = int64_t(1) << 53;

static uint64_t hash_rec(Value v, int depth) {
  if (depth > kMaxDepth) fail(err::kNestingDepth);
  switch (v.tag) {
    case Tag::None:
      return 0x9e3779b97f4a7c15ull;
    case Tag::Bool:
      return mix(v.b ? 1 : 0);
    // Numbers that floats cannot hold exactly hash by their decimal digits,
    // so an int and an equal float always agree.
    case Tag::Int:
      // Past ±2^53 the hash uses the decimal digits, as a BigInt and an integral float do: the Int
      // 2^60 and the float 1152921504606846976.0 both hash the string "1152921504606846976".
      if (v.i > kExactFloat || v.i < -kExactFloat) return hash_bytes(std::to_string(v.i));
      return mix(static_cast<uint64_t>(v.i));
    case Tag::Float: {
      if (std::isnan(v.f)) return 0x7ff8ull;
      // Integral floats in range hash like the Int of the same value: 3.0 and 3 both give mix(3).
      // -0.0 also maps to mix(0), which matches its equality with 0.
      if (v.f == std::trunc(v.f) && std::fabs(v.f) <= static_cast<double>(kExactFloat))
        return mix(static_cast<uint64_t>(static_cast<int64_t>(v.f)));
      // Infinities fail isfinite and fall through to the bit-pattern hash below.
      if (std::isfinite(v.f) && v.f == std::trunc(v.f))
        return hash_bytes(big_from_double(v.f).str());
      uint64_t bits;
      // memcpy reads the double's bit pattern without breaking aliasing rules.
      std::memcpy(&bits, &v.f, sizeof bits);
      return mix(bits);
    }
    case Tag::BigInt:
      return hash_bytes(int_to_string(v));
    case Tag::String: {
      StringObj* s = as_str(v);
      if (!s->hash_) s->hash_ = hash_bytes(s->s);
      return s->hash_;
    }
    case Tag::Tuple: {
      if (native_stack_short()) fail(err::kNestingDepth);
      Heap* meter = active_heap();
      uint64_t h = 0x345678ull;
      for (Value x : as_tuple(v)->items) {
        if (meter) meter->work(1);
        // Elements are folded in order, so (1, 2) and (2, 1) usually hash differently; an empty
        // tuple hashes to the starting value.
        h = mix(h ^ hash_rec(x, depth + 1)) + 0x9e37ull;
      }
      return h;
    }
    case Tag::Function:
    case Tag::Builtin:
      // Hashing by identity matches equal_rec, which compares these tags by pointer.
      return mix(reinterpret_cast<uintptr_t>(v.o));
    case Tag::Method: {
      MethodObj* m = as_method(v);
      // A string receiver is hashed by its content and any other receiver by its pointer, matching
      // how equal_rec compares bound methods.
      uint64_t self = m->self.tag == Tag::String ? hash_rec(m->self, depth + 1)
                                                 : mix(reinterpret_cast<uintptr_t>(m->self.o));
      return mix(reinterpret_cast<uintptr_t>(m->fn)) ^ self;
    }
    default:
      // Lists, dicts, ranges and any other tag not handled above are unhashable.
      fail(err::unhashable(type_name(v)));
  }
}

uint64_t hash(Value v) {
  return hash_rec(v, 0);
}

Value byte_string(char c) {
  // 256 static strings: indexing a string needs no allocation.
  static StringObj* table = [] {
    auto* t = static_cast<StringObj*>(::operator new(256 * sizeof(StringObj)));
    // Static storage keeps the one-byte views valid for as long as the table exists.
    static char bytes[256];
    for (int i = 0; i < 256; i++) {
      bytes[i] = static_cast<char>(i);
      new (&t[i]) StringObj(std::string_view(&bytes[i], 1), 1);
      t[i].gc_ = Object::kForeign;
      // Since hash_bytes never returns zero, the cache check in hash_rec always sees these entries
      // as already hashed.
      t[i].hash_ = hash_bytes(std::string_view(&bytes[i], 1));  // never written later
    }
    return t;
  }();
  return Value::object(Tag::String, &table[static_cast<unsigned char>(c)]);
}

Value code_point_at(Heap& h, std::string_view s, size_t i, size_t* next) {
  *next = cp_next(s, i);
  // A single-byte code point reuses the shared table; only longer sequences allocate a new string.
  if (*next == i + 1) return byte_string(s[i]);
  Value v = h.str(s.substr(i, *next - i));
  as_str(v)->cps_ = 1;
  return v;
}

// Returns the code point as an int and sets *next to the byte just past its UTF-8 sequence.
Value code_point_int(std::string_view s, size_t i, size_t* next) {
  uint32_t cp;
  *next = i + decode_utf8(s, i, &cp);
  return Value::integer(cp);
}

}  // namespace starlark

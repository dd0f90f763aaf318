// The operations every value supports: type name, truth, str/repr, equality,
// ordering, hashing, arithmetic, indexing, slicing and iteration. Walks over
// nested values are bounded by kMaxDepth and fail rather than overflow.
#pragma once

#include <string>
#include <string_view>

#include "starlark/eval/errors.h"
#include "starlark/eval/value.h"
#include "starlark/syntax/ast.h"

namespace starlark {

constexpr int kMaxDepth = 1000;  // nesting bound for repr, equality, hashing

// Whether the calling thread's native stack is nearly used up, so that a walk
// must stop before it overflows (threads may have far less than the main one).
bool native_stack_short();

const char* type_name(Value v);
bool truth(Value v);

void repr_into(std::string& out, Value v);  // repr(v)
std::string repr(Value v);
std::string str(Value v);  // like repr, but a string is itself

bool equal(Value a, Value b);
// Three-way comparison for <, <=, >, >=; fails for unordered types.
int compare(Value a, Value b, std::string_view op);
uint64_t hash(Value v);
uint64_t hash_bytes(std::string_view s);

Value binary(Heap& h, syntax::BinaryOp op, Value a, Value b);
// x op= y: a list's += and a dict's |= change x itself (the value returned);
// with any other operands it is binary(op, x, y).
Value augmented(Heap& h, syntax::BinaryOp op, Value x, Value y);
// The list or dict itself, once it is known that `c` may change it: fails
// when it is frozen or being iterated.
ListObj* changeable_list(Value l, Change c);
DictObj* changeable_dict(Value d, Change c);
// Appends the elements of the iterable xs, which may be l itself.
void list_extend(Heap& h, ListObj* l, Value xs);
Value unary(Heap& h, syntax::UnaryOp op, Value a);
std::string_view op_text(syntax::BinaryOp op);
bool contains(Heap& h, Value container, Value x);

Value get_index(Heap& h, Value x, Value index);
void set_index(Heap& h, Value x, Value index, Value v);
Value get_slice(Heap& h, Value x, Value lo, Value hi, Value step);

// Int helpers (ints.cpp).
Value int_add(Heap& h, Value a, Value b);
Value int_sub(Heap& h, Value a, Value b);
Value int_mul(Heap& h, Value a, Value b);
Value int_floordiv(Heap& h, Value a, Value b);
Value int_mod(Heap& h, Value a, Value b);
Value int_bitop(Heap& h, syntax::BinaryOp op, Value a, Value b);
Value int_neg(Heap& h, Value a);
Value int_invert(Heap& h, Value a);
int int_cmp(Value a, Value b);
BigInt to_big(Value a);
BigInt big_from_double(double f);      // exact value of a finite integral float
double int_to_double(Value a);         // fails when too large for a finite float
double int_to_double_sat(Value a);     // infinity when too large
int float_int_cmp(double f, Value i);  // exact comparison, NaN greater
std::string int_to_string(Value a, int base = 10);
// The value of digits in base 2 to 36 (underscores skipped), checked by the caller.
BigInt parse_digits(std::string_view digits, int base);
// Exact integer value of a finite float.
Value int_from_double(Heap& h, double f);
bool as_int64(Value v, int64_t* out);  // false when not an int or too big

// Float formatting as str() prints: shortest round-trip digits in %g layout,
// with ".0" added to integral values.
std::string format_float(double f);
std::string format_float_g(double f, bool upper);

// Iteration over an iterable value; strings are not iterable. The callback
// returns false to stop. Mutation of the container during the walk fails.
template <class F>
void for_each(Value v, F&& f);

// The one-byte string holding c (shared, owned by no heap).
Value byte_string(char c);
// The string of the code point at byte i of s (a shared one when it is one
// byte, else one made in h); *next is the byte after it.
Value code_point_at(Heap& h, std::string_view s, size_t i, size_t* next);
// The same code point as an int.
Value code_point_int(std::string_view s, size_t i, size_t* next);

// Number of elements of an iterable, or code points of a string, or -1.
int64_t length(Value v);

// Guard that marks a container as being iterated.
class IterGuard {
 public:
  explicit IterGuard(Value v);
  ~IterGuard();
  IterGuard(const IterGuard&) = delete;
  IterGuard& operator=(const IterGuard&) = delete;

 private:
  Value v_;
};

[[noreturn]] void fail_not_iterable(Value v);

template <class F>
void for_each(Value v, F&& f) {
  switch (v.tag) {
    case Tag::List: {
      IterGuard g(v);
      auto& items = as_list(v)->items;
      for (size_t i = 0; i < items.size(); i++)
        if (!f(items[i])) return;
      return;
    }
    case Tag::Tuple:
      for (Value x : as_tuple(v)->items)
        if (!f(x)) return;
      return;
    case Tag::Dict: {
      IterGuard g(v);
      auto& es = as_dict(v)->entries;
      for (size_t i = 0; i < es.size(); i++)
        if (es[i].live && !f(es[i].key)) return;
      return;
    }
    case Tag::Range: {
      RangeObj* r = as_range(v);
      int64_t n = r->size(), x = r->start;
      for (int64_t i = 0; i < n; i++) {
        if (!f(Value::integer(x))) return;
        if (i + 1 < n) x += r->step;  // never steps past the last element
      }
      return;
    }
    case Tag::Elems: {
      ElemsObj* e = as_elems(v);
      std::string_view s = sv(e->str);
      for (size_t i = 0, next; i < s.size(); i = next) {
        if (e->ints) {
          if (!f(code_point_int(s, i, &next))) return;
          continue;
        }
        e->current = code_point_at(*e->heap, s, i, &next);
        if (!f(e->current)) return;
      }
      return;
    }
    default:
      fail_not_iterable(v);
  }
}

// Steps through one iterable an element at a time, where several are walked
// together (for_each walks one): the same order as for_each's, keep in sync.
// Nothing may change v meanwhile; the caller asks for no more than length(v)
// elements.
class Cursor {
 public:
  Cursor(Heap& h, Value v) : h_(h), v_(v) {}
  // The next element.
  Value next() {
    switch (v_.tag) {
      case Tag::List:
        return as_list(v_)->items[at_++];
      case Tag::Tuple:
        return as_tuple(v_)->items[at_++];
      case Tag::Range:
        return Value::integer(as_range(v_)->at(static_cast<int64_t>(at_++)));
      case Tag::Dict: {
        const auto& es = as_dict(v_)->entries;
        while (!es[at_].live) at_++;
        return es[at_++].key;
      }
      default: {  // Elems
        ElemsObj* e = as_elems(v_);
        std::string_view s = sv(e->str);
        return e->ints ? code_point_int(s, at_, &at_) : code_point_at(h_, s, at_, &at_);
      }
    }
  }

 private:
  Heap& h_;
  Value v_;
  size_t at_ = 0;  // element, entry or byte
};

}  // namespace starlark

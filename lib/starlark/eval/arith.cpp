// Operators on values: arithmetic, concatenation and repetition, membership,
// indexing and slicing, and the iteration guard of mutable containers.
#include <cmath>

#include "starlark/eval/bulk.h"
#include "starlark/eval/format.h"
#include "starlark/eval/ops.h"
#include "starlark/eval/runtime.h"
#include "starlark/eval/strings.h"

namespace starlark {

using syntax::BinaryOp;
using syntax::UnaryOp;

// Indexed by the enum's value, so the names must follow BinaryOp's declaration order, one per
// operator.
std::string_view op_text(BinaryOp op) {
  static const char* names[] = {"or", "and", "==", "!=", "<", ">", "<=", ">=", "in", "not in", "|",
                                "^",  "&",   "<<", ">>", "-", "+", "*",  "/",  "//", "%"};
  return names[static_cast<int>(op)];
}

// Raises the type error naming the operator and both operand types; binary and augmented end here
// when no case matched.
[[noreturn]] static void unsupported(BinaryOp op, Value a, Value b) {
  fail(err::unsupported_binary(op_text(op), type_name(a), type_name(b)));
}

// Called only once both operands passed is_number(), so a non-float is one of the int kinds and
// goes through int_to_double.
static double to_f(Value v) {
  return v.tag == Tag::Float ? v.f : int_to_double(v);
}

static Value float_arith(BinaryOp op, double x, double y) {
  switch (op) {
    case BinaryOp::Add:
      return Value::real(x + y);
    case BinaryOp::Sub:
      return Value::real(x - y);
    case BinaryOp::Mul:
      return Value::real(x * y);
    case BinaryOp::Div:
      if (y == 0) fail(err::float_division_by_zero());
      return Value::real(x / y);
    case BinaryOp::FloorDiv:
      if (y == 0) fail(err::float_division_by_zero());
      // Floor of the true quotient: -7.0 // 2.0 is floor(-3.5) = -4.0.
      return Value::real(std::floor(x / y));
    // Mod is the only operator left, since binary sends only Add, Sub, Mul, Div, FloorDiv and Mod
    // here.
    default: {  // Mod
      if (y == 0) fail(err::float_modulo_by_zero());
      double r = std::fmod(x, y);
      // The result takes the divisor's sign: fmod(-7, 3) is -1, the signs differ, so r becomes 2;
      // fmod(7, -3) is 1 and becomes -2.
      if (r != 0 && ((r < 0) != (y < 0))) r += y;
      // A zero result also takes the divisor's sign: -6.0 % 3.0 gives +0.0 rather than fmod's
      // -0.0.
      if (r == 0) r = std::copysign(0.0, y);
      return Value::real(r);
    }
  }
}

// Fills `out`, which holds one copy of the unit, with `total` elements by
// copying what it holds already: a logarithmic number of charged copies.
template <class Out, class Append>
static void fill_by_doubling(Out& out, size_t total, Append&& append) {
  while (out.size() < total) append(std::min(out.size(), total - out.size()));
}

static Value repeat(Heap& h, Value seq, Value n) {
  int64_t k;
  // An int that does not fit in 64 bits cannot be a repeat count and fails as too large.
  if (!as_int64(n, &k)) fail(err::repeat_too_large());
  // A negative count and an empty operand both give an empty result of the same kind.
  if (k < 0) k = 0;
  if (seq.tag == Tag::String ? sv(seq).empty() : length(seq) == 0) k = 0;
  // At most 256 MB of result: 2^28 bytes of text or 2^24 elements.
  auto check = [&](size_t unit, size_t cap) {
    // Dividing the cap avoids a multiplication that could overflow: for a 3-byte string the limit
    // is 2^28 / 3 = 89478485 copies, and more fails before anything is allocated; a zero unit is
    // skipped because k is already 0.
    if (unit && static_cast<uint64_t>(k) > cap / unit) fail(err::excessive_repeat(k, unit));
  };
  if (seq.tag == Tag::String) {
    std::string_view s = sv(seq);
    check(s.size(), size_t(1) << 28);
    std::string out;
    if (k == 0) return h.str(std::move(out));
    // The check above bounds this product by 2^28, so it cannot overflow.
    size_t total = s.size() * static_cast<size_t>(k);
    make_room(out, total);
    // One copy seeds the doubling: for "ab" repeated 5 times (total 10) the appends copy 2, then
    // 4, then min(8, 2) = 2 bytes, giving sizes 4, 8, 10.
    out += s;
    // The block does not move: room for all of it was made first.
    fill_by_doubling(out, total,
                     [&](size_t m) { append_bytes(out, std::string_view(out.data(), m)); });
    return h.str(std::move(out));
  }
  // Only a list or tuple reaches here: binary calls repeat only when is_seq holds, and strings
  // returned above.
  const auto& items = seq.tag == Tag::List ? as_list(seq)->items : as_tuple(seq)->items;
  check(items.size(), size_t(1) << 24);
  std::vector<Value> out;
  if (k > 0) {
    size_t total = items.size() * static_cast<size_t>(k);
    make_room(out, total);
    out.insert(out.end(), items.begin(), items.end());
    // Each step copies the first m values into the tail; m never exceeds the current size, so
    // source and destination do not overlap.
    fill_by_doubling(out, total, [&](size_t m) {
      size_t at = out.size();
      out.resize(at + m);  // within the room made: the block does not move
      move_values(out.data() + at, out.data(), m);
    });
  }
  // The result keeps the operand's kind: a list repeats into a list, a tuple into a tuple.
  return seq.tag == Tag::List ? h.list(std::move(out)) : h.tuple(std::move(out));
}

static bool is_seq(Value v) {
  return v.tag == Tag::String || v.tag == Tag::List || v.tag == Tag::Tuple;
}

// binary calls this only for two values of the same sequence tag, so both are strings, both lists
// or both tuples.
static Value concat(Heap& h, Value a, Value b) {
  if (a.tag == Tag::String) {
    StringObj *x = as_str(a), *y = as_str(b);
    std::string out;
    make_room(out, x->s.size() + y->s.size());
    append_bytes(out, x->s);
    append_bytes(out, y->s);
    Value v = h.str(std::move(out));
    // Known counts add up, so that a string built piece by piece is not
    // counted again for each len().
    int64_t m = known_cp_count(x), n = known_cp_count(y);
    // A negative count means it is unknown, and the new string then stays uncounted; two known
    // counts of 3 and 4 give 7.
    if (m >= 0 && n >= 0) as_str(v)->cps_ = m + n;
    return v;
  }
  const auto& x = a.tag == Tag::List ? as_list(a)->items : as_tuple(a)->items;
  const auto& y = b.tag == Tag::List ? as_list(b)->items : as_tuple(b)->items;
  std::vector<Value> out;
  make_room(out, x.size() + y.size());
  append_values(out, x.data(), x.size());
  append_values(out, y.data(), y.size());
  return a.tag == Tag::List ? h.list(std::move(out)) : h.tuple(std::move(out));
}

// Puts every entry of src into d, src's value winning; src is not d.
static void dict_merge(Heap& h, DictObj* d, const DictObj* src) {
  // Dead entries keep their slot in src->entries and are skipped; live ones are visited in src's
  // order, which sets the insertion order of new keys in d.
  for (auto& e : src->entries) {
    if (!e.live) continue;
    h.work(1);
    int64_t at = d->find(e.key, e.hash);
    // A key d already holds keeps its position and takes src's value.
    if (at >= 0)
      d->entries[at].value = e.value;
    else
      d->insert_new(e.key, e.value, e.hash);
  }
}

// A fresh dict takes a's entries, then b's, so for a shared key b's value wins while the key keeps
// a's position: {"x": 1} | {"x": 2, "y": 3} gives {"x": 2, "y": 3}. out is always new, so neither
// merge has src equal to d.
static Value dict_union(Heap& h, Value a, Value b) {
  Value out = h.dict();
  for (Value src : {a, b}) dict_merge(h, as_dict(out), as_dict(src));
  return out;
}

void list_extend(Heap& h, ListObj* l, Value xs) {
  if (xs.tag == Tag::List || xs.tag == Tag::Tuple) {
    const auto& items = xs.tag == Tag::List ? as_list(xs)->items : as_tuple(xs)->items;
    size_t at = l->items.size(), n = items.size();
    make_room_held(h, l->items, n);
    // Appending from the list's own vector would read it while it grows; with room already made, l
    // += l copies inside the existing block instead.
    if (xs.o != l) {
      append_values(l->items, items.data(), n);
      return;
    }
    // Its own elements: copied within the room made, where they stay put.
    l->items.resize(at + n);
    // For l = [1, 2]: at = 2, n = 2, the size becomes 4 and slots 0..1 are copied to 2..3, giving
    // [1, 2, 1, 2].
    move_values(l->items.data() + at, l->items.data(), n);
    return;
  }
  // Other iterables are walked, never copied first: a long range costs only
  // the elements the list keeps.
  for_each(xs, [&](Value x) {
    // Each element is charged and given room one at a time, as for_each yields it; returning true
    // keeps the walk going.
    h.work(1);
    make_room_held(h, l->items, 1);
    l->items.push_back(x);
    return true;
  });
}

ListObj* changeable_list(Value l, Change c) {
  ListObj* list = as_list(l);
  // Frozenness is tested first, so a frozen list that is also being iterated reports the frozen
  // error.
  if (list->frozen) fail(err::frozen(c));
  // iterating is the count kept by IterGuard; while any loop over the list is open, every change
  // through this check fails.
  if (list->iterating) fail(err::during_iteration(c, "list"));
  return list;
}

DictObj* changeable_dict(Value d, Change c) {
  DictObj* dict = as_dict(d);
  if (dict->frozen) fail(err::frozen(c));
  if (dict->iterating) fail(err::during_iteration(c, "dict"));
  return dict;
}

Value augmented(Heap& h, BinaryOp op, Value a, Value b) {
  // list += iterable changes a in place and returns the same value, so every reference to the list
  // sees the change, whereas a + b builds a new list.
  if (op == BinaryOp::Add && a.tag == Tag::List) {
    ListObj* l = changeable_list(a, Change::AddAssign);
    // A string operand and any value whose length() is -1 are refused before the list is touched.
    if (b.tag == Tag::String || length(b) < 0) unsupported(op, a, b);
    list_extend(h, l, b);
    return a;
  }
  if (op == BinaryOp::BitOr && a.tag == Tag::Dict && b.tag == Tag::Dict) {
    DictObj* d = changeable_dict(a, Change::OrAssign);
    // d |= d changes nothing, and skipping it keeps dict_merge's rule that src is not d; the
    // change check above still runs, so it fails on a frozen dict.
    if (b.o != a.o) dict_merge(h, d, as_dict(b));
    return a;
  }
  // Every other augmented operator computes a new value exactly as the plain operator does.
  return binary(h, op, a, b);
}

Value binary(Heap& h, BinaryOp op, Value a, Value b) {
  switch (op) {
    case BinaryOp::Eq:
      return Value::boolean(equal(a, b));
    case BinaryOp::Ne:
      return Value::boolean(!equal(a, b));
    case BinaryOp::Lt:
      // The operator text goes to compare only for its error message; the ordering comes from its
      // sign.
      return Value::boolean(compare(a, b, "<") < 0);
    case BinaryOp::Gt:
      return Value::boolean(compare(a, b, ">") > 0);
    case BinaryOp::Le:
      return Value::boolean(compare(a, b, "<=") <= 0);
    case BinaryOp::Ge:
      return Value::boolean(compare(a, b, ">=") >= 0);
    case BinaryOp::In:
      // Operands swap here: x in c is evaluated as contains(c, x).
      return Value::boolean(contains(h, b, a));
    case BinaryOp::NotIn:
      return Value::boolean(!contains(h, b, a));
    default:
      break;
  }
  // ints holds only when both are int kinds; nums also admits one or two floats, so the int cases
  // are tried first.
  bool ints = a.is_int() && b.is_int();
  bool nums = a.is_number() && b.is_number();
  switch (op) {
    case BinaryOp::Add:
      if (ints) return int_add(h, a, b);
      if (nums) return float_arith(op, to_f(a), to_f(b));
      // Concatenation needs the same kind on both sides: "a" + [1] falls through to the type
      // error.
      if (a.tag == b.tag && is_seq(a)) return concat(h, a, b);
      break;
    case BinaryOp::Sub:
      if (ints) return int_sub(h, a, b);
      if (nums) return float_arith(op, to_f(a), to_f(b));
      break;
    case BinaryOp::Mul:
      if (ints) return int_mul(h, a, b);
      if (nums) return float_arith(op, to_f(a), to_f(b));
      // Repetition works in either order, so 3 * "ab" and "ab" * 3 both give "ababab".
      if (is_seq(a) && b.is_int()) return repeat(h, a, b);
      if (is_seq(b) && a.is_int()) return repeat(h, b, a);
      break;
    case BinaryOp::Div:
      if (nums) {
        // An int zero divisor fails as integer division by zero before any float is formed; a
        // float zero is caught inside float_arith.
        if (ints && b.tag == Tag::Int && b.i == 0) fail(err::division_by_zero("/"));
        // Two small ints convert through double directly, so 7 / 2 gives 3.5; mixed or other int
        // kinds go through to_f.
        if (ints && a.tag == Tag::Int && b.tag == Tag::Int)
          return float_arith(op, double(a.i), double(b.i));
        return float_arith(op, to_f(a), to_f(b));
      }
      break;
    case BinaryOp::FloorDiv:
      if (ints) return int_floordiv(h, a, b);
      if (nums) return float_arith(op, to_f(a), to_f(b));
      break;
    case BinaryOp::Mod:
      if (ints) return int_mod(h, a, b);
      if (nums) return float_arith(op, to_f(a), to_f(b));
      // A string on the left makes % the formatting operator, with b as its argument or arguments.
      if (a.tag == Tag::String) return percent_format(h, sv(a), b);
      break;
    case BinaryOp::BitOr:
      // Only two dicts make | a union; anything else falls through to the integer bitwise
      // operators.
      if (a.tag == Tag::Dict && b.tag == Tag::Dict) return dict_union(h, a, b);
      [[fallthrough]];
    case BinaryOp::BitAnd:
    case BinaryOp::BitXor:
    case BinaryOp::Shl:
    case BinaryOp::Shr:
      if (ints) return int_bitop(h, op, a, b);
      break;
    default:
      break;
  }
  // Reached by every operator whose operands matched no case above.
  unsupported(op, a, b);
}

Value unary(Heap& h, UnaryOp op, Value a) {
  switch (op) {
    case UnaryOp::Not:
      return Value::boolean(!truth(a));
    case UnaryOp::Minus:
      if (a.is_int()) return int_neg(h, a);
      if (a.tag == Tag::Float) return Value::real(-a.f);
      fail(err::unsupported_unary("-", type_name(a)));
    case UnaryOp::Plus:
      // Unary plus returns an int or float unchanged and rejects everything else.
      if (a.is_number()) return a;
      fail(err::unsupported_unary("+", type_name(a)));
    // Only Tilde remains, and it is defined only on ints.
    default:
      if (a.is_int()) return int_invert(h, a);
      fail(err::unsupported_unary("~", type_name(a)));
  }
}

bool contains(Heap& h, Value c, Value x) {
  switch (c.tag) {
    case Tag::String:
      // A string contains only strings, found as a byte substring.
      if (x.tag != Tag::String) fail(err::in_string_operand(type_name(x)));
      return find_bytes(sv(c), sv(x)) != std::string_view::npos;
    case Tag::List:
    case Tag::Tuple:
      // A linear scan with equal(), calling h.work(1) per element compared.
      for (Value e : c.tag == Tag::List ? as_list(c)->items : as_tuple(c)->items) {
        h.work(1);
        if (equal(e, x)) return true;
      }
      return false;
    case Tag::Dict:
      // Membership in a dict tests keys only, by hash lookup.
      return as_dict(c)->find(x, hash(x)) >= 0;
    // Range membership is computed, never iterated, whatever the range's size.
    case Tag::Range: {
      RangeObj* r = as_range(c);
      int64_t k;
      if (x.tag == Tag::Float) {
        // A float counts only when integral and within 9e18, which keeps the int64 cast in range:
        // 3.0 in range(5) is true, 2.5 is false.
        if (x.f != std::trunc(x.f) || std::fabs(x.f) > 9e18) return false;
        k = static_cast<int64_t>(x.f);
      } else if (!as_int64(x, &k)) {
        return false;
      }
      int64_t n = r->size();
      if (n == 0) return false;
      // 128 bits keep k - start exact even for INT64_MAX minus INT64_MIN. For range(1, 10, 3),
      // which is 1, 4, 7: k = 7 gives d = 6, i = 2 < 3, true; k = 10 gives i = 3, false.
      __int128 d = static_cast<__int128>(k) - r->start;
      if (d % r->step != 0) return false;
      __int128 i = d / r->step;
      return i >= 0 && i < n;
    }
    default:
      fail(err::unsupported_binary("in", type_name(x), type_name(c)));
  }
}

// ---- indexing ----

// An int beyond 64 bits saturates, keeping its sign: as a bound or a step it
// acts as an infinite one would.
static int64_t index_arg(Value i, std::string_view what) {
  int64_t k;
  if (as_int64(i, &k)) return k;
  // A BigInt saturates to INT64_MIN or INT64_MAX by sign; other kinds fail naming what was
  // expected.
  if (i.tag == Tag::BigInt) return as_big(i) < 0 ? INT64_MIN : INT64_MAX;
  fail(err::want_int(what, type_name(i)));
}

static size_t resolve_index(Value index, size_t n, std::string_view what) {
  int64_t i = index_arg(index, what);
  // Negative indexes count from the end: with n = 5, -1 becomes 4 and -6 becomes -1, which fails.
  int64_t k = i < 0 ? i + static_cast<int64_t>(n) : i;
  // A BigInt always fails here even though index_arg saturated it, and the message shows the
  // original value through int_to_string.
  if (index.tag == Tag::BigInt || k < 0 || k >= static_cast<int64_t>(n))
    fail(err::index_out_of_range(int_to_string(index), n));
  return static_cast<size_t>(k);
}

static Value string_index(Heap& h, StringObj* s, Value index) {
  size_t next;
  // The first and the last code point are found from their end, uncounted.
  if (s->cps_ < 0 && !s->s.empty() && index.tag == Tag::Int && (index.i == 0 || index.i == -1))
    return code_point_at(h, s->s, index.i == 0 ? 0 : cp_prev(s->s, s->s.size()), &next);
  // cp_count gives the length in code points, which bounds the index.
  size_t n = cp_count(s);
  size_t k = resolve_index(index, n, "string index");
  // When the count equals the byte length every code point is one byte, so byte k is the answer
  // with no offset search.
  if (n == s->s.size()) return byte_string(s->s[k]);
  // Otherwise cp_offset maps code point k to its byte offset, and code_point_at takes the code
  // point starting there.
  return code_point_at(h, s->s, cp_offset(h, s, k), &next);
}

Value get_index(Heap& h, Value x, Value index) {
  switch (x.tag) {
    case Tag::List: {
      auto& items = as_list(x)->items;
      return items[resolve_index(index, items.size(), "list index")];
    }
    case Tag::Tuple: {
      auto& items = as_tuple(x)->items;
      return items[resolve_index(index, items.size(), "tuple index")];
    }
    case Tag::String:
      return string_index(h, as_str(x), index);
    case Tag::Range: {
      RangeObj* r = as_range(x);
      // The k-th element of the range, computed by r->at rather than stored.
      return Value::integer(r->at(resolve_index(index, r->size(), "range index")));
    }
    case Tag::Dict: {
      DictObj* d = as_dict(x);
      // A missing key fails with its repr in the message.
      int64_t at = d->find(index, hash(index));
      if (at < 0) fail(err::key_not_found(repr(index)));
      return d->entries[at].value;
    }
    default:
      fail(err::not_indexable(type_name(x)));
  }
}

void set_index(Heap& h, Value x, Value index, Value v) {
  if (x.tag == Tag::List) {
    ListObj* l = changeable_list(x, Change::AssignElement);
    // The change check comes before the index is resolved, so a frozen list fails even for an
    // index out of range.
    l->items[resolve_index(index, l->items.size(), "list index")] = v;
    return;
  }
  if (x.tag == Tag::Dict) {
    // Changing only a value is still a change: a loop over d may not do it.
    DictObj* d = changeable_dict(x, Change::Insert);
    // The hash is computed once and serves both the lookup and an insertion.
    uint64_t hk = hash(index);
    int64_t at = d->find(index, hk);
    if (at >= 0) {
      d->entries[at].value = v;
      return;
    }
    // A new key goes at the end of the insertion order.
    d->insert_new(index, v, hk);
    return;
  }
  fail(err::no_item_assignment(type_name(x)));
}

// s[start:stop:step] with bounds already normalised, in code points.
static Value string_slice(Heap& h, StringObj* so, int64_t start, int64_t stop, int64_t step) {
  std::string_view s = so->s;
  std::string out;
  // Step 1 needs only two offsets and one contiguous copy, and the result's code point count is
  // known without counting.
  if (step == 1) {
    if (stop > start) {
      size_t lo = cp_offset(h, so, start);
      append_bytes(out, s.substr(lo, cp_offset(h, so, stop) - lo));
    }
    Value v = h.str(std::move(out));
    as_str(v)->cps_ = stop > start ? stop - start : 0;
    return v;
  }
  // Elements left after i, however large the step.
  int64_t stride = step > 0 ? step : -step;
  // Measures the distance left instead of computing i + step, so a step near INT64_MAX cannot
  // overflow; the loops below add step only after this returns true.
  auto more = [&](int64_t i) { return (step > 0 ? stop - i : i - stop) > stride; };
  if (step > 0 ? start >= stop : start <= stop) return h.str(std::move(out));
  // For start 0, stop 10, step 3: (10 - 0 - 1) / 3 + 1 = 4 elements, indexes 0, 3, 6 and 9.
  int64_t count = ((step > 0 ? stop - start : start - stop) - 1) / stride + 1;
  auto counted = [&](std::string text) {
    Value v = h.str(std::move(text));
    as_str(v)->cps_ = count;
    return v;
  };
  // With one byte per code point, code point indexes are byte indexes.
  if (one_byte_cps(so)) {
    for (int64_t i = start;; i += step) {
      h.work(1);
      make_room(out, 1);
      out.push_back(s[i]);
      if (!more(i)) break;
    }
    return counted(std::move(out));
  }
  // Short steps walk from one code point to the next; long ones look it up.
  size_t at = cp_offset(h, so, start);
  for (int64_t i = start;; i += step) {
    h.work(1);
    // cp_next gives the end of the code point starting at byte at.
    size_t end = cp_next(s, at);
    make_room(out, end - at);
    out.append(s.substr(at, end - at));
    if (!more(i)) break;
    // Strides longer than kMarkStride look up the next offset by index; shorter ones step stride
    // code points from the current offset.
    if (stride > static_cast<int64_t>(StringObj::kMarkStride)) {
      at = cp_offset(h, so, i + step);
    } else {
      for (int64_t k = 0; k < stride; k++) at = step > 0 ? cp_next(s, at) : cp_prev(s, at);
    }
  }
  return counted(std::move(out));
}

// Python's slice.indices: normalised start/stop for a step.
static void slice_bounds(Value lo, Value hi, int64_t step, int64_t n, int64_t* start,
                         int64_t* stop) {
  // A negative bound counts from the end, then is clamped: with n = 5 and step 1, start -2 becomes
  // 3 and stop 100 becomes 5.
  auto clamp = [&](Value v, int64_t dflt, int64_t low, int64_t high) {
    // None or an omitted bound takes the step's default.
    if (v.is_none() || v.tag == Tag::Unbound) return dflt;
    int64_t i = index_arg(v, "slice index");
    if (i < 0) i += n;
    return i < low ? low : (i > high ? high : i);
  };
  // For a negative step the defaults start at n - 1 and stop at -1, before the first element, so
  // "abcde"[::-1] takes indexes 4 down to 0.
  if (step > 0) {
    *start = clamp(lo, 0, 0, n);
    *stop = clamp(hi, n, 0, n);
  } else {
    *start = clamp(lo, n - 1, -1, n - 1);
    *stop = clamp(hi, -1, -1, n - 1);
  }
}

Value get_slice(Heap& h, Value x, Value lo, Value hi, Value stepv) {
  int64_t step = 1;
  if (!stepv.is_none() && stepv.tag != Tag::Unbound) {
    step = index_arg(stepv, "slice step");
    if (step == 0) fail(err::zero_slice_step());
    // As a step, INT64_MIN and INT64_MIN + 1 both select one element, and the latter can be
    // negated.
    if (step == INT64_MIN) step = INT64_MIN + 1;  // same slice, and -step stays defined
  }
  // Only sequences: other kinds have a length too (a dict, a string's views).
  if (x.tag != Tag::String && x.tag != Tag::List && x.tag != Tag::Tuple && x.tag != Tag::Range)
    fail(err::bad_slice_operand(type_name(x)));
  // A string's length is in code points, so its bounds are code point indexes.
  int64_t n = length(x);
  int64_t start, stop;
  slice_bounds(lo, hi, step, n, &start, &stop);
  if (x.tag == Tag::Range) {
    RangeObj* r = as_range(x);
    // Elements the slice selects: range(20)[2:11:3] has start 2, stop 11, so (11 - 2 - 1) / 3 + 1
    // = 3, the elements 2, 5 and 8.
    int64_t cnt = step > 0 ? (stop > start ? (stop - start - 1) / step + 1 : 0)
                           : (start > stop ? (start - stop - 1) / -step + 1 : 0);
    int64_t s = r->at(start < n ? start : 0);
    int64_t new_step;
    // The new range runs from s by r->step * step for cnt elements, its end computed in 128 bits:
    // s = 2, end = 2 + 3 * 1 * 3 = 11, step 3, giving range(2, 11, 3).
    __int128 end = static_cast<__int128>(s) + static_cast<__int128>(cnt) * r->step * step;
    // Fails when the combined step or the end does not fit in int64.
    if (__builtin_mul_overflow(r->step, step, &new_step) || end > INT64_MAX || end < INT64_MIN)
      fail(err::range_slice_overflow());
    return Value::object(Tag::Range, h.make<RangeObj>(s, static_cast<int64_t>(end), new_step));
  }
  if (x.tag == Tag::String) return string_slice(h, as_str(x), start, stop, step);
  const auto& items = x.tag == Tag::List ? as_list(x)->items : as_tuple(x)->items;
  std::vector<Value> out;
  if (step == 1) {
    // Step 1 copies one contiguous run of the items.
    if (stop > start) append_values(out, items.data() + start, stop - start);
    return x.tag == Tag::List ? h.list(std::move(out)) : h.tuple(std::move(out));
  }
  // Other steps visit indexes one at a time from the normalised start, calling h.work(1) per
  // element taken.
  for (int64_t i = start; step > 0 ? i < stop : i > stop; i += step) {
    h.work(1);
    make_room(out, 1);
    out.push_back(items[i]);
  }
  return x.tag == Tag::List ? h.list(std::move(out)) : h.tuple(std::move(out));
}

// Returns -1 for any kind without a length, which callers such as augmented test for.
int64_t length(Value v) {
  switch (v.tag) {
    case Tag::String:
      return static_cast<int64_t>(cp_count(as_str(v)));
    case Tag::List:
      return static_cast<int64_t>(as_list(v)->items.size());
    case Tag::Tuple:
      return static_cast<int64_t>(as_tuple(v)->items.size());
    case Tag::Dict:
      return static_cast<int64_t>(as_dict(v)->size());
    case Tag::Range:
      return as_range(v)->size();
    // Its length is the code point count of the underlying string.
    case Tag::Elems:
      return static_cast<int64_t>(cp_count(as_str(as_elems(v)->str)));
    default:
      return -1;
  }
}

// A counter rather than a flag, so loops nested over one list or dict each hold it;
// changeable_list and changeable_dict refuse changes while it is nonzero.
IterGuard::IterGuard(Value v) : v_(v) {
  if (v.tag == Tag::List)
    as_list(v)->iterating++;
  else if (v.tag == Tag::Dict)
    as_dict(v)->iterating++;
}

// Undoes the constructor's increment when the guard leaves scope, for the same value.
IterGuard::~IterGuard() {
  if (v_.tag == Tag::List)
    as_list(v_)->iterating--;
  else if (v_.tag == Tag::Dict)
    as_dict(v_)->iterating--;
}

void fail_not_iterable(Value v) {
  fail(err::not_iterable(type_name(v)));
}

std::vector<Value> to_vector(Value v) {
  std::vector<Value> out;
  switch (v.tag) {
    case Tag::List:
    case Tag::Tuple: {
      const auto& items = v.tag == Tag::List ? as_list(v)->items : as_tuple(v)->items;
      // Lists and tuples are copied in one piece, without a per-element charge.
      append_values(out, items.data(), items.size());
      return out;
    }
    default: {
      // Other iterables are walked with for_each, charging one unit per element only when an
      // active heap exists.
      Heap* meter = active_heap();
      for_each(v, [&](Value x) {
        if (meter) meter->work(1);
        make_room(out, 1);
        out.push_back(x);
        return true;
      });
      return out;
    }
  }
}

}  // namespace starlark

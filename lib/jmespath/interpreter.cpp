// The interpreter's dispatch over node types; projections drop null results,
// multi-selects on null give null, ordering compares numbers only.
#include "jmespath/interpreter.h"

#include <algorithm>

#include "jmespath/error.h"
#include "jmespath/runtime.h"

namespace jmespath {
namespace {

// Shared null that field_of and element_of point at when a step misses, so their result can always
// be read.
const Value kNull;

// Arguments of most calls fit here without a heap allocation.
constexpr size_t kInlineArgs = 4;

// Walks the syntax tree recursively, one eval call per node visit; its only state is the
// expression text, which is passed on to function calls for their error reports.
class Interpreter {
 public:
  explicit Interpreter(std::string_view text) : text_(text) {}

  // Every step counts as work, so that a search nested over long arrays
  // (quadratic or worse) still polls its cancel check.
  Value eval(const Node& n, const Value& cur) {
    SearchMeter::tick();
    switch (n.type) {
      case NodeType::Identity:
      case NodeType::Current:
        return cur;
      case NodeType::Field:
        return field(n, cur);
      case NodeType::Subexpression:
        return subexpression(n, cur);
      case NodeType::Index:
        return index(n, cur);
      case NodeType::Slice:
        return slice(n, cur);
      case NodeType::Projection:
        return projection(n, cur);
      case NodeType::ValueProjection:
        return value_projection(n, cur);
      case NodeType::FilterProjection:
        return filter_projection(n, cur);
      case NodeType::Flatten:
        return flatten(n, cur);
      case NodeType::Literal:
        return *n.value;
      case NodeType::MultiSelectList:
        return multi_select_list(n, cur);
      case NodeType::MultiSelectHash:
        return multi_select_hash(n, cur);
      // `a || b` yields a's own value when it is truthy; otherwise it evaluates b and yields that.
      // The result is not turned into a boolean.
      case NodeType::Or: {
        Value left = eval(*n.children[0], cur);
        return left.truthy() ? left : eval(*n.children[1], cur);
      }
      // Yields the left value itself when it is falsy, and then the right side is never evaluated.
      case NodeType::And: {
        Value left = eval(*n.children[0], cur);
        return left.truthy() ? eval(*n.children[1], cur) : left;
      }
      case NodeType::Not:
        return Value::boolean(!eval(*n.children[0], cur).truthy());
      case NodeType::Comparator:
        return comparator(n, cur);
      // The right side runs against the left side's whole result, so a projection on the left
      // stops here: in the tests `a[*].b | [0]` gives 1 instead of indexing each element.
      case NodeType::Pipe:
        return eval(*n.children[1], eval(*n.children[0], cur));
      case NodeType::Function:
        return call(n, cur);
      // The child node is wrapped unevaluated, for a function to apply later.
      case NodeType::Expref:
        return Value::expref(n.children[0]);
    }
    // Reached only for a type value outside the cases above.
    return Value();
  }

 private:
  // Field and index steps point into the value they step into, so a path
  // copies (and counts a reference to) only the value it ends at.
  static const Value* field_of(const Node& n, const Value& cur) {
    // A non-object and a missing key both give null.
    if (!cur.is_object()) return &kNull;
    const Value* found = cur.as_object().find(n.name);
    return found ? found : &kNull;
  }

  static const Value* element_of(const Node& n, const Value& cur) {
    if (!cur.is_array()) return &kNull;
    const Array& items = cur.as_array();
    auto size = static_cast<int64_t>(items.size());
    // A negative index counts from the end: with 4 items, -4 becomes 0 and -5 becomes -1, which
    // misses. Adding a small size to a negative int64 cannot overflow.
    int64_t i = n.index < 0 ? n.index + size : n.index;
    if (i < 0 || i >= size) return &kNull;
    return &items[static_cast<size_t>(i)];
  }

  static Value field(const Node& n, const Value& cur) { return *field_of(n, cur); }
  static Value index(const Node& n, const Value& cur) { return *element_of(n, cur); }

  // Runs a chain of steps from left to right. Field and Index steps only move the pointer; any
  // other step is evaluated and kept alive in `held`.
  Value subexpression(const Node& n, const Value& cur) {
    const Value* at = &cur;
    Value held;  // the latest computed step, which `at` may point into
    for (const Node* child : n.children) {
      if (child->type == NodeType::Field) {
        at = field_of(*child, *at);
      } else if (child->type == NodeType::Index) {
        at = element_of(*child, *at);
      } else {
        // The next value is computed while `at` may still point into the old `held`. Only
        // afterwards is `held` replaced, so the step has read its input before that input is
        // released.
        Value next = eval(*child, *at);
        held = std::move(next);
        at = &held;
      }
    }
    // Copies only the value the path ends at; for `a.b.d[5].e` the pointer reaches kNull and the
    // result is null.
    return *at;
  }

  // Clamps one slice bound the way Python does; the arithmetic cannot overflow
  // because |size| is far below the 64-bit range.
  static int64_t bound(const std::optional<int64_t>& b, int64_t size, int64_t step, bool start) {
    // Omitted bounds: with step 1 on 4 items, start is 0 and end is 4; with step -1, start is 3
    // and end is -1, so index 0 is still taken.
    if (!b) return start ? (step < 0 ? size - 1 : 0) : (step < 0 ? -1 : size);
    int64_t v = *b;
    if (v < 0) {
      v += size;
      // A start of -9223372036854775808 on 4 items is still negative after adding 4, so it clamps
      // to 0, or to -1 when walking backwards.
      if (v < 0) v = step < 0 ? -1 : 0;
    } else if (v >= size) {
      v = step < 0 ? size - 1 : size;
    }
    return v;
  }

  Value slice(const Node& n, const Value& cur) {
    int64_t step = n.slice[2].value_or(1);
    // This is checked before the type test, so a zero step fails even when the input is not an
    // array.
    if (step == 0)
      throw_runtime_error(ErrorCode::InvalidValue, reason::slice_step_zero(), n.position);
    // A non-array gives null, not an empty array.
    if (!cur.is_array()) return Value();
    const Array& items = cur.as_array();
    auto size = static_cast<int64_t>(items.size());
    int64_t begin = bound(n.slice[0], size, step, true);
    int64_t end = bound(n.slice[1], size, step, false);
    Array out;
    if (step > 0) {
      for (int64_t i = begin; i < end; i += step) {
        out.push_back(items[static_cast<size_t>(i)]);
        // Once step exceeds the size, the slice can hold at most one element, so the loop stops
        // before adding step to i: `[::9223372036854775807]` on [0,1,2,3] gives [0].
        if (step > size) break;  // avoids i + step overflowing
      }
    } else {
      for (int64_t i = begin; i > end; i += step) {
        out.push_back(items[static_cast<size_t>(i)]);
        // Mirror case: with step -9223372036854775808 on 4 items, begin is 3, item 3 is taken and
        // the loop stops, giving [3].
        if (step < -size) break;
      }
    }
    return Value::array(std::move(out));
  }

  // Applies `rhs` to each element, keeping the non-null results.
  Value project(const Array& items, const Node& rhs) {
    Array out;
    out.reserve(items.size());
    // An Identity right side copies elements without calling eval, so the work is charged as one
    // tick of items.size().
    if (rhs.type == NodeType::Identity) {
      SearchMeter::tick(items.size());
      for (const Value& item : items) {
        if (!item.is_null()) out.push_back(item);
      }
    } else {
      for (const Value& item : items) {
        Value v = eval(rhs, item);
        // Null results are dropped: in the tests, {"c": 2} under `a[*].b` gives null and
        // disappears.
        if (!v.is_null()) out.push_back(std::move(v));
      }
    }
    return Value::array(std::move(out));
  }

  Value projection(const Node& n, const Value& cur) {
    Value base = eval(*n.children[0], cur);
    // A non-array base gives null, not an empty array.
    if (!base.is_array()) return Value();
    return project(base.as_array(), *n.children[1]);
  }

  Value value_projection(const Node& n, const Value& cur) {
    Value base = eval(*n.children[0], cur);
    if (!base.is_object()) return Value();
    Array values;
    values.reserve(base.as_object().size());
    // The object's values, in its iteration order, become the projected elements.
    for (const auto& entry : base.as_object()) values.push_back(entry.second);
    return project(values, *n.children[1]);
  }

  Value filter_projection(const Node& n, const Value& cur) {
    Value base = eval(*n.children[0], cur);
    if (!base.is_array()) return Value();
    const Node& rhs = *n.children[1];
    const Node& condition = *n.children[2];
    Array out;
    for (const Value& item : base.as_array()) {
      // The condition sees each element as current. Only elements whose result is truthy go on to
      // rhs, and null rhs results are dropped.
      if (!eval(condition, item).truthy()) continue;
      Value v = rhs.type == NodeType::Identity ? item : eval(rhs, item);
      if (!v.is_null()) out.push_back(std::move(v));
    }
    return Value::array(std::move(out));
  }

  Value flatten(const Node& n, const Value& cur) {
    Value base = eval(*n.children[0], cur);
    if (!base.is_array()) return Value();
    Array out;
    out.reserve(base.as_array().size());
    for (const Value& item : base.as_array()) {
      // Splicing copies a nested array's items without eval, so they are charged here: an item
      // holding 3 elements costs 4. Only one level is flattened.
      SearchMeter::tick(item.is_array() ? item.as_array().size() + 1 : 1);
      if (item.is_array()) {
        out.insert(out.end(), item.as_array().begin(), item.as_array().end());
      } else {
        out.push_back(item);
      }
    }
    return Value::array(std::move(out));
  }

  Value multi_select_list(const Node& n, const Value& cur) {
    // A null current gives null, but nulls among the children's results are kept in the list.
    if (cur.is_null()) return Value();
    Array out;
    out.reserve(n.children.size());
    for (const auto& child : n.children) out.push_back(eval(*child, cur));
    return Value::array(std::move(out));
  }

  Value multi_select_hash(const Node& n, const Value& cur) {
    if (cur.is_null()) return Value();
    // Sorted once: a long hash with keys in descending order would make
    // inserting them one by one quadratic.
    std::vector<Object::Entry> entries;
    entries.reserve(n.children.size());
    for (size_t i = 0; i < n.children.size(); ++i)
      entries.emplace_back(std::string(n.keys[i]), eval(*n.children[i], cur));
    return Value::object(Object::from_entries(std::move(entries)));
  }

  Value comparator(const Node& n, const Value& cur) {
    Value left = eval(*n.children[0], cur);
    Value right = eval(*n.children[1], cur);
    if (n.op == TokenType::Eq) return Value::boolean(equal(left, right));
    if (n.op == TokenType::Ne) return Value::boolean(!equal(left, right));
    // Ordering any non-number, such as two strings, gives null; == and != above accept every kind.
    if (!left.is_number() || !right.is_number()) return Value();
    // When compare_numbers reports 2, every ordering operator gives false.
    int c = compare_numbers(left, right);
    if (c == 2) return Value::boolean(false);
    switch (n.op) {
      case TokenType::Lt:
        return Value::boolean(c < 0);
      case TokenType::Le:
        return Value::boolean(c <= 0);
      case TokenType::Gt:
        return Value::boolean(c > 0);
      default:
        return Value::boolean(c >= 0);
    }
  }

  Value call(const Node& n, const Value& cur) {
    // An unresolved function name is reported only when the call is actually reached during a
    // search.
    if (!n.function) {
      throw_runtime_error(ErrorCode::UnknownFunction, reason::unknown_function(n.name), n.position);
    }
    Value inline_args[kInlineArgs];
    std::vector<Value> heap_args;
    std::span<Value> args;
    // Up to kInlineArgs arguments live in the stack array; the span covers only as many entries as
    // there are children.
    if (n.children.size() <= kInlineArgs) {
      args = std::span<Value>(inline_args, n.children.size());
    } else {
      heap_args.resize(n.children.size());
      args = heap_args;
    }
    for (size_t i = 0; i < n.children.size(); ++i) args[i] = eval(*n.children[i], cur);
    // Argument types are checked against the signature after every argument has been evaluated and
    // before the body runs.
    check_arguments(n.function->signature, args, n.position);
    return n.function->body(Call(args, n.position, text_));
  }

  std::string_view text_;
};

}  // namespace

// Each call builds a fresh Interpreter.
Value evaluate(const Node& node, const Value& current, std::string_view text) {
  return Interpreter(text).eval(node, current);
}

}  // namespace jmespath

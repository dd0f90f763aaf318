// The readers that test a value's kinds in their own fixed order (input values
// and their templates, texts, counts, JSON values, task outputs), and the
// writers of JSON values and task outputs.
#include "functions/expression/starlark/convert.h"

#include <cmath>

#include "functions/expression/input_value_expression.h"
#include "functions/expression/starlark/globals.h"
#include "native_stack/native_stack.h"
#include "serde/value.h"

namespace kestrune::functions::expression::starlark {
namespace {

using Message = std::string_view;

bool numeric(sl::Value v, double* out) { return numeric_value(v, out); }

// Only the Int tag counts, so a big int is refused here and callers fall through to the numeric
// reading.
bool int64_of(sl::Value v, int64_t* out) {
  return v.tag == sl::Tag::Int && (*out = v.i, true);
}

std::string type_of(sl::Value v) {
  return sl::type_name(v);
}

// The input value and its template share their tests; they differ in the
// prefix of their texts and in that a template's members are literals.
template <class T>
struct InputShape;

template <>
struct InputShape<InputValue> {
  // Heads every error text, e.g. "Input: expected value" for a None.
  static constexpr std::string_view kPrefix = "Input";
  using Object = InputObject;
  using Array = InputArray;
  // A new empty member, read in place.
  static InputValue& put(Object& o, std::string key) {
    // The returned reference is filled by the caller at once, before the next put on the same
    // object.
    return o.entries.emplace_back(std::move(key), InputValue{}).second;
  }
  static InputValue& push(Array& a) { return a.emplace_back(); }
};

template <>
struct InputShape<InputValueExpression> {
  static constexpr std::string_view kPrefix = "InputValueExpression";
  using Object = InputObjectExpression;
  using Array = InputArrayExpression;
  static InputValueExpression& put(Object& o, std::string key) {
    auto& member = o.entries.emplace_back(std::move(key),
                                          WithExpression<InputValueExpression>::literal({}));
    // The member was just made as a literal, so alternative 1 is the one present.
    return std::get<1>(member.second.value);
  }
  static InputValueExpression& push(Array& a) {
    return std::get<1>(a.emplace_back(WithExpression<InputValueExpression>::literal({})).value);
  }
};

// A dict that names a content kind, read as that part when it is one. Kept
// out of the recursive reader so that the part stays off its frame.
template <class T>
[[gnu::noinline]] bool read_content_part(sl::Value v, T& out, ReadContext& cx) {
  // The read runs on a copy of the context so that a failed attempt leaves the caller's count
  // untouched; on success only the node count is taken back, the depth having returned to its own
  // level.
  agent::completions::message::RichContentPart part;
  ReadContext attempt = cx;
  if (from_starlark(v, part, attempt)) return false;
  cx.nodes = attempt.nodes;
  out.value.template emplace<0>(std::move(part));
  return true;
}

template <class T>
Status read_input(sl::Value v, T& out, ReadContext& cx) {
  using Shape = InputShape<T>;
  const std::string prefix(Shape::kPrefix);
  int64_t i;
  double d;
  switch (v.tag) {
    case sl::Tag::None:
      return conversion(prefix + ": expected value");
    case sl::Tag::Bool:
      // Alternatives by index: 0 content part, 1 object, 2 array, 3 text, 4 int, 5 double, 6 bool.
      out.value.template emplace<6>(v.b);
      return std::nullopt;
    case sl::Tag::String:
      if (Status s = check_utf8(sl::sv(v))) return s;
      out.value.template emplace<3>(std::string(sl::sv(v)));
      return std::nullopt;
    case sl::Tag::List: {
      typename Shape::Array items;
      items.reserve(sl::as_list(v)->items.size());
      for (sl::Value item : sl::as_list(v)->items) {
        if (Status s = from_starlark(item, Shape::push(items), cx)) return s;
      }
      out.value.template emplace<2>(std::move(items));
      return std::nullopt;
    }
    case sl::Tag::Dict: {
      // A dict whose "type" names a content kind but does not read as that part, say for lack of a
      // required field, still converts as a plain object.
      if (names_content_kind(v) && read_content_part(v, out, cx)) return std::nullopt;
      typename Shape::Object object;
      object.entries.reserve(sl::as_dict(v)->size());
      for (const sl::DictObj::Entry& e : sl::as_dict(v)->entries) {
        // Entries that are not live are passed over here, as in every walk of a dict below.
        if (!e.live) continue;
        if (e.key.tag != sl::Tag::String) return conversion(prefix + ": expected string key");
        if (Status s = check_utf8(sl::sv(e.key))) return s;
        T& member = Shape::put(object, std::string(sl::sv(e.key)));
        if (Status s = from_starlark(e.value, member, cx)) return s;
      }
      out.value.template emplace<1>(std::move(object));
      return std::nullopt;
    }
    default:
      break;
  }
  // Ints are tried before the numeric reading, so 3 stays an int and only other numeric values
  // become doubles.
  if (int64_of(v, &i)) {
    out.value.template emplace<4>(i);
    return std::nullopt;
  }
  if (numeric(v, &d)) {
    out.value.template emplace<5>(d);
    return std::nullopt;
  }
  return conversion(prefix + ": unsupported type: " + type_of(v));
}

// A task output's number: a 64-bit int exactly, another numeric value by the
// decimal conversion of floats (which refuses non-finite and huge values).
bool decimal_of(sl::Value v, Decimal* out) {
  // An int64 converts exactly; any other numeric value goes through the float conversion, and its
  // refusal makes the whole reading fail.
  int64_t i;
  if (int64_of(v, &i)) {
    *out = Decimal::from_i64(i);
    return true;
  }
  double d;
  if (!numeric(v, &d)) return false;
  auto converted = kdecimal::from_f64(d);
  if (!converted) return false;
  *out = *converted;
  return true;
}

bool decimals_of(sl::Value v, DecimalVector* out) {
  if (v.tag != sl::Tag::List) return false;
  // On failure `out` keeps the numbers read so far; callers then drop it.
  out->clear();
  out->reserve(sl::as_list(v)->items.size());
  for (sl::Value item : sl::as_list(v)->items) {
    if (!decimal_of(item, &out->emplace_back())) return false;
  }
  return true;
}

}  // namespace

namespace {

// Returns false only when the node bound is passed; text bytes are summed from strings and string
// keys, and a part that occurs twice is counted twice: ["abc", "abc"] counts 3 nodes and 6 bytes.
bool measure_into(sl::Value v, ReadContext& cx, int depth) {
  if (++cx.nodes > cx.max_nodes) return false;
  if (depth > serde::kMaxDepth || native_stack::low()) return true;  // the read reports it
  if (v.tag == sl::Tag::String) {
    cx.bytes += sl::sv(v).size();
  } else if (v.tag == sl::Tag::List) {
    for (sl::Value item : sl::as_list(v)->items) {
      if (!measure_into(item, cx, depth + 1)) return false;
    }
  } else if (v.tag == sl::Tag::Dict) {
    for (const sl::DictObj::Entry& e : sl::as_dict(v)->entries) {
      if (!e.live) continue;
      // Keys that are not strings add no bytes; the readers refuse them.
      if (e.key.tag == sl::Tag::String) cx.bytes += sl::sv(e.key).size();
      if (!measure_into(e.value, cx, depth + 1)) return false;
    }
  }
  return true;
}

}  // namespace

// Measurement fails only on the node bound, with the same text the readers give for it.
Status measure(sl::Value v, ReadContext& cx) {
  if (measure_into(v, cx, 0)) return std::nullopt;
  return ExpressionError::limit("compile work limit exceeded");
}

Status check_utf8(std::string_view text) {
  if (serde::is_valid_utf8(text)) return std::nullopt;
  return conversion("string is not valid UTF-8");
}

std::string escape_invalid_utf8(std::string text) {
  // Valid text comes back unchanged; otherwise stray bytes are spelled in lowercase hex, so "a",
  // byte 0xff, "b" becomes a\xffb.
  if (serde::is_valid_utf8(text)) return text;
  std::string out;
  for (size_t i = 0; i < text.size();) {
    // The longest valid sequence at i, else one stray byte.
    size_t n = 0;
    // A byte with no valid sequence of 1 to 4 bytes from it is escaped alone and the scan moves on
    // by one byte.
    for (size_t len = 1; len <= 4 && i + len <= text.size() && n == 0; ++len) {
      if (serde::is_valid_utf8(std::string_view(text).substr(i, len))) n = len;
    }
    if (n > 0) {
      out.append(text, i, n);
      i += n;
      continue;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    const auto byte = static_cast<unsigned char>(text[i++]);
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  }
  return out;
}

Status ReadLevel::check() const {
  // A thread with a small stack may run out before the depth bound.
  if (cx_.depth > serde::kMaxDepth || native_stack::low()) {
    return conversion("recursion limit exceeded");
  }
  if (cx_.nodes > cx_.max_nodes) return ExpressionError::limit("compile work limit exceeded");
  return std::nullopt;
}

bool names_content_kind(sl::Value dict) {
  static constexpr auto kinds = agent::completions::message::RichContentPart::union_info().variants;
  for (const sl::DictObj::Entry& e : sl::as_dict(dict)->entries) {
    // Only the first live "type" key with a string key decides; a "type" whose value is not a
    // string names no kind.
    if (!e.live || e.key.tag != sl::Tag::String || sl::sv(e.key) != "type") continue;
    if (e.value.tag != sl::Tag::String) return false;
    for (std::string_view kind : kinds) {
      if (kind == sl::sv(e.value)) return true;
    }
    return false;
  }
  return false;
}

Status FromStarlark<std::string>::read(sl::Value v, std::string& out, ReadContext&) {
  if (v.tag != sl::Tag::String) return conversion("expected string");
  if (Status s = check_utf8(sl::sv(v))) return s;
  out.assign(sl::sv(v));
  return std::nullopt;
}

Status FromStarlark<bool>::read(sl::Value v, bool& out, ReadContext&) {
  if (v.tag != sl::Tag::Bool) return conversion("expected bool");
  out = v.b;
  return std::nullopt;
}

Status FromStarlark<uint64_t>::read(sl::Value v, uint64_t& out, ReadContext&) {
  // Int and big int both pass this test; one outside int64 gets the overflow text, and -1 gets
  // "expected non-negative int".
  if (!v.is_int()) return conversion("expected int");
  int64_t i;
  if (!int64_of(v, &i))
    return conversion("Integer value is too big to fit in i64: " + sl::int_to_string(v));
  if (i < 0) return conversion("expected non-negative int");
  out = static_cast<uint64_t>(i);
  return std::nullopt;
}

Status FromStarlark<serde::Value>::read(sl::Value v, serde::Value& out, ReadContext& cx) {
  int64_t i;
  double d;
  switch (v.tag) {
    // Unlike the input reader, None is accepted here, as JSON null.
    case sl::Tag::None:
      out = serde::Value::null();
      return std::nullopt;
    case sl::Tag::Bool:
      out = serde::Value::boolean(v.b);
      return std::nullopt;
    case sl::Tag::String:
      if (Status s = check_utf8(sl::sv(v))) return s;
      out = serde::Value::str(std::string(sl::sv(v)));
      return std::nullopt;
    case sl::Tag::List: {
      serde::Value::List items;
      items.reserve(sl::as_list(v)->items.size());
      for (sl::Value item : sl::as_list(v)->items) {
        if (Status s = from_starlark(item, items.emplace_back(), cx)) return s;
      }
      out = serde::Value::list(std::move(items));
      return std::nullopt;
    }
    case sl::Tag::Dict: {
      serde::Value::Map entries;
      entries.reserve(sl::as_dict(v)->size());
      for (const sl::DictObj::Entry& e : sl::as_dict(v)->entries) {
        if (!e.live) continue;
        if (e.key.tag != sl::Tag::String) return conversion("expected string key");
        if (Status s = check_utf8(sl::sv(e.key))) return s;
        serde::Value item;
        if (Status s = from_starlark(e.value, item, cx)) return s;
        // Entries keep the dict's order.
        entries.emplace_back(serde::Value::str(std::string(sl::sv(e.key))), std::move(item));
      }
      out = serde::Value::map(std::move(entries));
      return std::nullopt;
    }
    default:
      break;
  }
  if (int64_of(v, &i)) {
    out = serde::Value::integer(i);
    return std::nullopt;
  }
  // A non-finite float, such as float("inf"), falls to the unsupported-type text.
  if (numeric(v, &d) && std::isfinite(d)) {
    out = serde::Value::f64(d);
    return std::nullopt;
  }
  return conversion("unsupported type: " + type_of(v));
}

Status FromStarlark<TaskOutputOwned>::read(sl::Value v, TaskOutputOwned& out, ReadContext& cx) {
  // None reads as the error variant with a default error.
  if (v.is_none()) {
    out.value.emplace<3>();
    return std::nullopt;
  }
  if (v.tag == sl::Tag::List) {
    const auto& items = sl::as_list(v)->items;
    // The numbers of a task output are read without from_starlark and so without ReadLevel; each
    // element is counted here instead, and each row's numbers once the row reads.
    cx.nodes += items.size();
    DecimalVector vector;
    // Order of tests: a list of numbers is a vector ([1, 2.5], and [] too), a list of number lists
    // is rows ([[1], [2, 3]], and [[]]), and a lone number a scalar.
    if (decimals_of(v, &vector)) {
      out.value.emplace<1>(std::move(vector));
      return std::nullopt;
    }
    DecimalRows rows;
    rows.reserve(items.size());
    bool all_rows = true;
    for (sl::Value item : items) {
      if (!decimals_of(item, &rows.emplace_back())) {
        all_rows = false;
        break;
      }
      cx.nodes += rows.back().size();
    }
    if (all_rows) {
      out.value.emplace<2>(std::move(rows));
      return std::nullopt;
    }
  } else {
    Decimal d;
    if (decimal_of(v, &d)) {
      out.value.emplace<0>(d);
      return std::nullopt;
    }
  }
  // Anything else becomes an error output holding the value as JSON, e.g. "x" or [1, "a"];
  // float("inf") fails the scalar test, then the JSON reading refuses it, so the whole read fails.
  TaskOutputError error;
  if (Status s = from_starlark(v, error.error, cx)) return s;
  out.value.emplace<3>(std::move(error));
  return std::nullopt;
}

Status FromStarlark<InputValue>::read(sl::Value v, InputValue& out, ReadContext& cx) {
  return read_input(v, out, cx);
}

Status FromStarlark<InputValueExpression>::read(sl::Value v, InputValueExpression& out,
                                                ReadContext& cx) {
  return read_input(v, out, cx);
}

sl::Value StarlarkWriter::json(const serde::Value& v) {
  // Every JSON value counts as one node, containers as well as leaves.
  ++nodes_;
  switch (v.kind()) {
    case serde::Value::Kind::kNull:
      return sl::Value::none();
    case serde::Value::Kind::kBool:
      return sl::Value::boolean(v.as_bool());
    case serde::Value::Kind::kU64:
      // An unsigned value above INT64_MAX becomes a float, so 2^63 loses exactness past a double's
      // precision.
      return v.as_u64() <= static_cast<uint64_t>(INT64_MAX)
                 ? sl::Value::integer(static_cast<int64_t>(v.as_u64()))
                 : sl::Value::real(static_cast<double>(v.as_u64()));
    case serde::Value::Kind::kI64:
      return sl::Value::integer(v.as_i64());
    case serde::Value::Kind::kF64:
      return sl::Value::real(v.as_f64());
    case serde::Value::Kind::kStr:
    // Bytes are written as text, read through as_str.
    case serde::Value::Kind::kBytes:
      return text(v.as_str());
    case serde::Value::Kind::kList: {
      std::vector<sl::Value> items;
      items.reserve(v.as_list().size());
      for (const serde::Value& item : v.as_list()) items.push_back(json(item));
      return heap_.list(std::move(items));
    }
    case serde::Value::Kind::kMap: {
      sl::Value dict = heap_.dict();
      sl::as_dict(dict)->entries.reserve(v.as_map().size());
      for (const auto& [k, item] : v.as_map()) put(dict, k.as_str(), json(item));
      return dict;
    }
  }
  return sl::Value::none();
}

namespace {

// Lists and dicts are copied deeply; strings, numbers and dict keys stay shared with the original.
// Every value visited adds one node, copied or not.
sl::Value copy_containers(sl::Heap& heap, sl::Value v, uint64_t& nodes) {
  ++nodes;
  if (v.tag == sl::Tag::List) {
    std::vector<sl::Value> items;
    items.reserve(sl::as_list(v)->items.size());
    for (sl::Value item : sl::as_list(v)->items)
      items.push_back(copy_containers(heap, item, nodes));
    return heap.list(std::move(items));
  }
  if (v.tag == sl::Tag::Dict) {
    // The copy takes the entries with their hashes, then is made writable and shown as not being
    // iterated.
    auto* copy = heap.make<sl::DictObj>(*sl::as_dict(v));
    copy->frozen = false;
    copy->iterating = 0;
    for (sl::DictObj::Entry& e : copy->entries) e.value = copy_containers(heap, e.value, nodes);
    return sl::Value::object(sl::Tag::Dict, copy);
  }
  return v;
}

// Frozen, and foreign to the evaluations' collectors: the prototype's own heap
// owns it for the whole operation.
void freeze(sl::Value v) {
  // Values with a tag at or after BigInt, other than Builtin and Unbound, point to objects and get
  // the foreign mark; keys and values inside containers are marked in turn.
  if (v.tag >= sl::Tag::BigInt && v.tag != sl::Tag::Builtin && v.tag != sl::Tag::Unbound)
    v.o->gc_ |= sl::Object::kForeign;
  if (v.tag == sl::Tag::List) {
    sl::as_list(v)->frozen = true;
    for (sl::Value item : sl::as_list(v)->items) freeze(item);
  } else if (v.tag == sl::Tag::Dict) {
    sl::as_dict(v)->frozen = true;
    for (const sl::DictObj::Entry& e : sl::as_dict(v)->entries) {
      freeze(e.key);
      freeze(e.value);
    }
  }
}

}  // namespace

sl::Value InputPrototype::shared(const InputValue& input, uint64_t& nodes) {
  // Written once per input address; `nodes` grows only on that first write, so later calls for the
  // same input add nothing.
  if (of_ != &input) {
    StarlarkWriter writer(heap_);
    prototype_ = writer(input);
    freeze(prototype_);
    of_ = &input;
    size_ = writer.nodes();
    nodes += size_;
  }
  return prototype_;
}

sl::Value InputPrototype::copy(const InputValue& input, sl::Heap& heap, uint64_t& nodes) {
  // A first call for an input may add the prototype's nodes through shared(), then one more per
  // value copied.
  return copy_containers(heap, shared(input, nodes), nodes);
}

sl::Value StarlarkWriter::key(std::string_view name) {
  // A linear search over at most kMaxSharedKeys texts; the stored view refers to the caller's
  // text, which must stay valid while the writer may still compare against it.
  for (const auto& [text, value] : keys_) {
    if (text == name) return value;
  }
  sl::Value k = heap_.borrowed_str(name);
  // Once the table is full, each later key text gets a fresh string on every use.
  if (keys_.size() < kMaxSharedKeys) keys_.emplace_back(name, k);
  return k;
}

sl::Value StarlarkWriter::decimals(const DecimalVector& v) {
  std::vector<sl::Value> items;
  items.reserve(v.size());
  for (const Decimal& d : v) items.push_back(sl::Value::real(kdecimal::to_f64(d)));
  // One node per number plus one for the list: [0.5, 1.5] counts 3.
  nodes_ += v.size() + 1;
  return heap_.list(std::move(items));
}

sl::Value StarlarkWriter::task_output(const TaskOutputRef& out) {
  switch (out.shape()) {
    case TaskOutputShape::kScalar:
      ++nodes_;
      return sl::Value::real(kdecimal::to_f64(*std::get<0>(out.value)));
    case TaskOutputShape::kVector:
      return decimals(*std::get<1>(out.value));
    // Rows count as their vectors plus one for the outer list: [[1, 2], [3]] counts 3 + 2 + 1 = 6.
    case TaskOutputShape::kVectors: {
      std::vector<sl::Value> rows;
      rows.reserve(std::get<2>(out.value)->size());
      for (const DecimalVector& row : *std::get<2>(out.value)) rows.push_back(decimals(row));
      ++nodes_;
      return heap_.list(std::move(rows));
    }
    case TaskOutputShape::kError:
      break;
  }
  // Only the error shape reaches here, written as its bare JSON value.
  return json(*std::get<3>(out.value));
}

}  // namespace kestrune::functions::expression::starlark

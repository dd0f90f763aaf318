// The standard functions as one table of name, signature and body.
//
// Number kinds: length gives an integer; abs, avg, ceil, floor and sum give
// floats; max, min and to_number return a number of the kind they were given
// (to_number of a string: integer text gives an integer, other text a float).
// Bodies run after the signature check, so they may rely on their types.
// Every body is linear in its arguments or n log n, and counts its work on the
// search's meter so that a long call still polls the cancel check.
#include <string.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

#include "jmespath/json.h"
#include "jmespath/runtime.h"

namespace jmespath {
namespace {

using A = ArgType;

// Orders numbers by value and strings by bytes; the work of a string
// comparison grows with the texts.
bool less_value(const Value& a, const Value& b) {
  if (a.is_string()) {
    SearchMeter::tick(1 + std::min(a.as_string().size(), b.as_string().size()) / 64);
    return a.as_string() < b.as_string();
  }
  SearchMeter::tick();
  return compare_numbers(a, b) == -1;
}

Value number_or_string_max(const Call& call, bool want_max) {
  const Array& items = call.arg(0).as_array();
  if (items.empty()) return Value();
  const Value* best = &items[0];
  for (const Value& item : items) {
    if (want_max ? less_value(*best, item) : less_value(item, *best)) best = &item;
  }
  return *best;
}

Value fn_abs(const Call& c) {
  return Value::floating(std::fabs(c.arg(0).to_double()));
}
Value fn_ceil(const Call& c) {
  return Value::floating(std::ceil(c.arg(0).to_double()));
}
Value fn_floor(const Call& c) {
  return Value::floating(std::floor(c.arg(0).to_double()));
}

double sum_of(const Array& items) {
  double total = 0.0;
  for (const Value& item : items) total += item.to_double();
  return total;
}

Value fn_sum(const Call& c) {
  return Value::floating(sum_of(c.arg(0).as_array()));
}

Value fn_avg(const Call& c) {
  const Array& items = c.arg(0).as_array();
  if (items.empty()) return Value();
  return Value::floating(sum_of(items) / static_cast<double>(items.size()));
}

Value fn_contains(const Call& c) {
  const Value& subject = c.arg(0);
  const Value& search = c.arg(1);
  if (subject.is_string()) {
    if (!search.is_string()) return Value::boolean(false);
    // glibc's memmem is linear in the worst case (two-way search), where
    // std::string::find is quadratic on texts like "aaa...ab".
    const std::string& text = subject.as_string();
    const std::string& part = search.as_string();
    SearchMeter::tick(text.size() / 64);
    if (part.empty()) return Value::boolean(true);
    return Value::boolean(memmem(text.data(), text.size(), part.data(), part.size()) != nullptr);
  }
  for (const Value& item : subject.as_array()) {
    if (equal(item, search)) return Value::boolean(true);
  }
  return Value::boolean(false);
}

Value fn_starts_with(const Call& c) {
  return Value::boolean(c.arg(0).as_string().starts_with(c.arg(1).as_string()));
}

Value fn_ends_with(const Call& c) {
  return Value::boolean(c.arg(0).as_string().ends_with(c.arg(1).as_string()));
}

Value fn_join(const Call& c) {
  const std::string& glue = c.arg(0).as_string();
  const Array& items = c.arg(1).as_array();
  // The text is charged before it is made: a long glue between many items
  // could otherwise ask for far more memory than the search may take.
  uint64_t size = items.empty() ? 0 : glue.size() * (items.size() - 1);
  for (const Value& item : items) size += item.as_string().size();
  SearchMeter::charge(size / 8);
  std::string out;
  out.reserve(size);
  bool first = true;
  for (const Value& item : items) {
    if (!first) out += glue;
    first = false;
    out += item.as_string();
  }
  return Value::string(std::move(out));
}

Value fn_keys(const Call& c) {
  Array out;
  for (const auto& entry : c.arg(0).as_object()) out.push_back(Value::string(entry.first));
  return Value::array(std::move(out));
}

Value fn_values(const Call& c) {
  Array out;
  for (const auto& entry : c.arg(0).as_object()) out.push_back(entry.second);
  return Value::array(std::move(out));
}

size_t code_points(const std::string& s) {
  return static_cast<size_t>(std::count_if(
      s.begin(), s.end(), [](char ch) { return (static_cast<unsigned char>(ch) & 0xC0) != 0x80; }));
}

Value fn_length(const Call& c) {
  const Value& v = c.arg(0);
  size_t n = v.is_string()  ? code_points(v.as_string())
             : v.is_array() ? v.as_array().size()
                            : v.as_object().size();
  return Value::unsigned_integer(n);
}

Value fn_map(const Call& c) {
  Array out;
  out.reserve(c.arg(1).as_array().size());
  for (const Value& item : c.arg(1).as_array()) out.push_back(c.apply(c.arg(0), item));
  return Value::array(std::move(out));
}

Value fn_max(const Call& c) {
  return number_or_string_max(c, true);
}
Value fn_min(const Call& c) {
  return number_or_string_max(c, false);
}

// All entries sorted once (the later argument wins a key): inserting them one
// by one into the sorted object would be quadratic.
Value fn_merge(const Call& c) {
  std::vector<Object::Entry> entries;
  size_t size = 0;
  for (const Value& arg : c.args()) size += arg.as_object().size();
  SearchMeter::charge(size);
  entries.reserve(size);
  for (const Value& arg : c.args()) {
    for (const auto& entry : arg.as_object()) entries.push_back(entry);
  }
  return Value::object(Object::from_entries(std::move(entries)));
}

Value fn_not_null(const Call& c) {
  for (const Value& arg : c.args()) {
    if (!arg.is_null()) return arg;
  }
  return Value();
}

Value fn_reverse(const Call& c) {
  const Value& v = c.arg(0);
  if (v.is_array()) {
    Array out(v.as_array().rbegin(), v.as_array().rend());
    return Value::array(std::move(out));
  }
  // Reverses code points, so multi-byte sequences stay intact.
  const std::string& s = v.as_string();
  std::string out;
  out.reserve(s.size());
  size_t end = s.size();
  while (end > 0) {
    size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    out.append(s, start, end - start);
    end = start;
  }
  return Value::string(std::move(out));
}

// The positions of `keys` in stable ascending order. Positions are sorted, not
// values, so that a cancelled comparison leaves nothing half moved.
std::vector<size_t> stable_order(const std::vector<Value>& keys) {
  std::vector<size_t> order(keys.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return less_value(keys[a], keys[b]); });
  return order;
}

Value fn_sort(const Call& c) {
  const Array& items = c.arg(0).as_array();
  Array out;
  out.reserve(items.size());
  for (size_t i : stable_order(items)) out.push_back(items[i]);
  return Value::array(std::move(out));
}

// Evaluates the key expression on every element; keys must be all numbers or all strings.
std::vector<Value> keys_by(const Call& c) {
  std::vector<Value> keys;
  const Array& items = c.arg(0).as_array();
  keys.reserve(items.size());
  for (const Value& item : items) {
    Value key = c.apply(c.arg(1), item);
    bool same_kind = keys.empty() ? (key.is_number() || key.is_string())
                                  : (key.is_number() == keys[0].is_number() &&
                                     key.is_string() == keys[0].is_string());
    if (!same_kind) {
      const char* expected =
          keys.empty() ? "number|string" : (keys[0].is_number() ? "number" : "string");
      c.fail(ErrorCode::InvalidType, reason::invalid_return_type(1, expected, key.type_name()));
    }
    keys.push_back(std::move(key));
  }
  return keys;
}

Value fn_sort_by(const Call& c) {
  std::vector<Value> keys = keys_by(c);
  Array out;
  out.reserve(keys.size());
  for (size_t i : stable_order(keys)) out.push_back(c.arg(0).as_array()[i]);
  return Value::array(std::move(out));
}

Value extreme_by(const Call& c, bool want_max) {
  std::vector<Value> keys = keys_by(c);
  if (keys.empty()) return Value();
  size_t best = 0;
  for (size_t i = 1; i < keys.size(); ++i) {
    if (want_max ? less_value(keys[best], keys[i]) : less_value(keys[i], keys[best])) best = i;
  }
  return c.arg(0).as_array()[best];
}

Value fn_max_by(const Call& c) {
  return extreme_by(c, true);
}
Value fn_min_by(const Call& c) {
  return extreme_by(c, false);
}

Value fn_to_array(const Call& c) {
  if (c.arg(0).is_array()) return c.arg(0);
  return Value::array(Array{c.arg(0)});
}

Value fn_to_string(const Call& c) {
  if (c.arg(0).is_string()) return c.arg(0);
  return Value::string(to_json(c.arg(0)));
}

// A string converts when it is a JSON number; anything else gives null.
Value fn_to_number(const Call& c) {
  const Value& v = c.arg(0);
  if (v.is_number()) return v;
  if (!v.is_string()) return Value();
  // The text read as JSON: its white space may stand on either side of the number.
  std::string_view s = v.as_string();
  size_t at = s.find_first_not_of(" \t\n\r");
  if (at == std::string_view::npos || !(s[at] == '-' || (s[at] >= '0' && s[at] <= '9')))
    return Value();
  try {
    Value n = parse_json(s);
    if (n.is_number() && (n.kind() != Value::Kind::Float || std::isfinite(n.as_float()))) return n;
  } catch (const Error&) {
  }
  return Value();
}

Value fn_type(const Call& c) {
  return Value::string(c.arg(0).type_name());
}

struct Builtin {
  const char* name;
  Signature signature;
  Value (*body)(const Call&);
};

std::vector<Builtin> standard_table() {
  const ArgType numbers_or_strings = A::kArrayOfNumber | A::kArrayOfString;
  return {
      {"abs", {{A::kNumber}}, fn_abs},
      {"avg", {{A::kArrayOfNumber}}, fn_avg},
      {"ceil", {{A::kNumber}}, fn_ceil},
      {"contains", {{A::kArray | A::kString, A::kAny}}, fn_contains},
      {"ends_with", {{A::kString, A::kString}}, fn_ends_with},
      {"floor", {{A::kNumber}}, fn_floor},
      {"join", {{A::kString, A::kArrayOfString}}, fn_join},
      {"keys", {{A::kObject}}, fn_keys},
      {"length", {{A::kString | A::kArray | A::kObject}}, fn_length},
      {"map", {{A::kExpref, A::kArray}}, fn_map},
      {"max", {{numbers_or_strings}}, fn_max},
      {"max_by", {{A::kArray, A::kExpref}}, fn_max_by},
      {"merge", {{A::kObject}, true}, fn_merge},
      {"min", {{numbers_or_strings}}, fn_min},
      {"min_by", {{A::kArray, A::kExpref}}, fn_min_by},
      {"not_null", {{A::kAny}, true}, fn_not_null},
      {"reverse", {{A::kString | A::kArray}}, fn_reverse},
      {"sort", {{numbers_or_strings}}, fn_sort},
      {"sort_by", {{A::kArray, A::kExpref}}, fn_sort_by},
      {"starts_with", {{A::kString, A::kString}}, fn_starts_with},
      {"sum", {{A::kArrayOfNumber}}, fn_sum},
      {"to_array", {{A::kAny}}, fn_to_array},
      {"to_number", {{A::kAny}}, fn_to_number},
      {"to_string", {{A::kAny}}, fn_to_string},
      {"type", {{A::kAny}}, fn_type},
      {"values", {{A::kObject}}, fn_values},
  };
}

}  // namespace

void Runtime::register_standard_functions() {
  for (Builtin& b : standard_table()) register_function(b.name, std::move(b.signature), b.body);
}

}  // namespace jmespath

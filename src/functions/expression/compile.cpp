// The JMESPath road and the specials of counts and input lists.
#include "functions/expression/compile.h"

#include <algorithm>
#include <cmath>

#include "functions/expression/input_value_expression.h"
#include "functions/expression/jmespath_form.h"
#include "functions/expression/runtime.h"
#include "jmespath/runtime.h"

namespace kestrune::functions::expression {
namespace {

// The engine's result as a JSON value (objects keep their sorted keys; a
// non-finite number or an expression reference is null), bounded in depth,
// in the values it makes and in the bytes of their texts.
class ResultReader {
 public:
  // `nodes_` and `bytes_` accumulate across calls to `check`, so a reader is meant for one result;
  // the limits are fixed at construction.
  ResultReader(uint64_t max_nodes, uint64_t max_bytes)
      : max_nodes_(max_nodes), max_bytes_(max_bytes) {}

  // Counts the values the result holds and the bytes of their texts (shared
  // parts as often as they occur, since each occurrence becomes a copy) and
  // its depth, making none, so that a result too large fails before it takes
  // any memory.
  Status check(const jmespath::Value& v, int depth) {
    // Depth is tested before the value is counted, and it fails with a JSON-kind error, not the
    // work-limit one.
    if (depth > serde::kMaxDepth) return ExpressionError::json("recursion limit exceeded");
    // A value is counted before its children, so the count fails on the first value past
    // `max_nodes_` without walking the rest.
    if (++nodes_ > max_nodes_) return ExpressionError::limit("compile work limit exceeded");
    if (v.is_string()) {
      // Only string texts and object keys add bytes; numbers, booleans and nulls count as values
      // but add none.
      bytes_ += v.as_string().size();
    } else if (v.is_array()) {
      for (const jmespath::Value& item : v.as_array()) {
        if (Status s = check(item, depth + 1)) return s;
      }
    } else if (v.is_object()) {
      for (const auto& [key, item] : v.as_object()) {
        bytes_ += key.size();
        if (Status s = check(item, depth + 1)) return s;
      }
    }
    // Tested once the children are done; a string leaf tests right after its own text is added, so
    // the total passes the limit by at most one text before failing.
    if (bytes_ > max_bytes_) return ExpressionError::limit("compile work limit exceeded");
    return std::nullopt;
  }

  // Builds the value with no limits of its own, so callers run `check` on the same result first,
  // as `jmespath_found` does.
  static serde::Value read(const jmespath::Value& v) {
    switch (v.kind()) {
      case jmespath::Value::Kind::Boolean:
        return serde::Value::boolean(v.as_bool());
      case jmespath::Value::Kind::Unsigned:
        // Unsigned results stay unsigned, so 18446744073709551615 reads as that integer rather
        // than being narrowed.
        return serde::Value::u64(v.as_unsigned());
      case jmespath::Value::Kind::Signed:
        return serde::Value::integer(v.as_signed());
      case jmespath::Value::Kind::Float:
        return std::isfinite(v.as_float()) ? serde::Value::f64(v.as_float()) : serde::Value::null();
      case jmespath::Value::Kind::String:
        return serde::Value::str(v.as_string());
      case jmespath::Value::Kind::Array: {
        serde::Value::List items;
        items.reserve(v.as_array().size());
        for (const jmespath::Value& item : v.as_array()) items.push_back(read(item));
        return serde::Value::list(std::move(items));
      }
      case jmespath::Value::Kind::Object: {
        serde::Value::Map entries;
        entries.reserve(v.as_object().size());
        for (const auto& [key, item] : v.as_object())
          entries.emplace_back(serde::Value::str(key), read(item));
        return serde::Value::map(std::move(entries));
      }
      default:
        return serde::Value::null();
    }
  }

  // Both totals are read after `check`, even a failed one, so the work it did can still be
  // charged.
  uint64_t nodes() const { return nodes_; }
  uint64_t bytes() const { return bytes_; }

 private:
  uint64_t nodes_ = 0;
  uint64_t bytes_ = 0;
  uint64_t max_nodes_;
  uint64_t max_bytes_;
};

// Builds the search root {"input", "map", "output"}; with a scope, its conversion of the input may
// set `status`, which the caller must test before using the root.
jmespath::Value root_of(const Params& params, Status& status) {
  jmespath::Value input;
  if (params.scope) {
    input = params.scope->jmespath_input(*params.input, status);
  } else {
    input = jmespath_input_view(*params.input);
  }
  jmespath::Object root;
  root.reserve(3);
  root.insert("input", std::move(input));
  root.insert(
      "map", params.map ? jmespath::Value::unsigned_integer(*params.map) : jmespath::Value::null());
  if (params.output) {
    JmespathWriter writer;
    jmespath::Value output;
    std::visit(
        [&](const auto* p) {
          using P = std::decay_t<decltype(*p)>;
          // The `serde::Value` alternative of the output is placed under an "error" key, so an
          // expression reaches it as `output.error`.
          if constexpr (std::is_same_v<P, serde::Value>) {
            jmespath::Object error;
            error.insert("error", writer(*p));
            output = jmespath::Value::object(std::move(error));
          } else {
            output = writer(*p);
          }
        },
        params.output->value);
    root.insert("output", std::move(output));
  } else {
    // An absent output is still a key, so `output` searches as null rather than failing.
    root.insert("output", jmespath::Value::null());
  }
  return jmespath::Value::object(std::move(root));
}

// Charges the texts that a special copies out of the input, `copies` times
// over, before they are copied.
Status charge_input_copy(const Params& params, const InputValue& part, uint64_t copies = 1) {
  // Without a scope nothing is metered; zero copies charge nothing.
  if (!params.scope || copies == 0) return std::nullopt;
  // The whole input is measured by the scope; any other part by the length of its JSON text.
  uint64_t bytes = &part == params.input ? params.scope->input_bytes(part) : serde::to_json(part).size();
  // Dividing the bytes left avoids overflow in `bytes * copies`: 10 bytes, 5 copies and 40 left
  // gives 10 > 8, so it fails before copying.
  if (bytes > params.scope->result_bytes_left() / copies)
    return ExpressionError::limit("compile work limit exceeded");
  return params.scope->charge_bytes(bytes * copies * CompileScope::kResultByteCost);
}

// The object input's "items" array, or null.
const InputArray* input_items(const InputValue& input) {
  // Null when the input is not an object, has no "items" key, or its "items" is not an array.
  const auto* object = input.get_if<InputObject>();
  if (!object) return nullptr;
  const InputValue* items = object->find("items");
  return items ? items->get_if<InputArray>() : nullptr;
}

// Keep in sync with InputValueExpression's variant order.
constexpr size_t kObject = 1, kArray = 2, kString = 3, kInteger = 4, kNumber = 5, kBoolean = 6;
// Past this depth `plain_literal` declines, leaving the result to the general reading instead of
// failing.
constexpr int kPlainDepth = 64;
constexpr auto kKinds = InputValueExpression::ContentPart::union_info().variants;
constexpr auto kLanguages = Expression::union_info().variants;
// Lists at most this long may be a part's list form.
constexpr size_t kPartListMax = serde::detail::list_form_items<decltype(InputValueExpression::ContentPart::value)>();

bool names_any(std::string_view s, const auto& names) {
  return std::find(names.begin(), names.end(), s) != names.end();
}

// Whether the first item of a short list might name a content kind.
bool may_name_kind(const jmespath::Value& v) {
  // Conservative: floats, booleans, arrays and objects can never name a kind, strings only when
  // they match a kind name, and every other kind is assumed to.
  switch (v.kind()) {
    case jmespath::Value::Kind::Float:
    case jmespath::Value::Kind::Boolean:
    case jmespath::Value::Kind::Array:
    case jmespath::Value::Kind::Object:
      return false;
    case jmespath::Value::Kind::String:
      return names_any(v.as_string(), kKinds);
    default:
      return true;
  }
}

// Returns false to decline, leaving `out` unchanged at this level, since each case emplaces only
// after all its elements succeed.
bool plain_literal(const jmespath::Value& v, InputValueExpression& out, int depth) {
  switch (v.kind()) {
    case jmespath::Value::Kind::String:
      // A text that names a kind or a language is left to the general reading.
      if (names_any(v.as_string(), kKinds) || names_any(v.as_string(), kLanguages)) return false;
      out.value.emplace<kString>(v.as_string());
      return true;
    case jmespath::Value::Kind::Unsigned:
      // Integers above INT64_MAX are declined; the general reading then gives a number, as
      // 9223372036854775808 becomes 9.223372036854776e+18.
      if (v.as_unsigned() > static_cast<uint64_t>(INT64_MAX)) return false;
      out.value.emplace<kInteger>(static_cast<int64_t>(v.as_unsigned()));
      return true;
    case jmespath::Value::Kind::Signed:
      out.value.emplace<kInteger>(v.as_signed());
      return true;
    case jmespath::Value::Kind::Float:
      // Non-finite floats are declined because the general reading would see them as null.
      if (!std::isfinite(v.as_float())) return false;
      out.value.emplace<kNumber>(v.as_float());
      return true;
    case jmespath::Value::Kind::Boolean:
      out.value.emplace<kBoolean>(v.as_bool());
      return true;
    case jmespath::Value::Kind::Array: {
      const jmespath::Array& items = v.as_array();
      if (depth >= kPlainDepth) return false;
      // A short non-empty list whose first item may name a kind could be a part's list form, so
      // `[0, "hi"]` is declined while `[0.5, "hi"]` is kept.
      if (!items.empty() && items.size() <= kPartListMax && may_name_kind(items[0])) return false;
      InputArrayExpression elements;
      elements.reserve(items.size());
      for (const jmespath::Value& item : items) {
        InputValueExpression x;
        // One declined element declines the whole list, and the elements already built are
        // dropped.
        if (!plain_literal(item, x, depth + 1)) return false;
        elements.push_back(WithExpression<InputValueExpression>::literal(std::move(x)));
      }
      out.value.emplace<kArray>(std::move(elements));
      return true;
    }
    case jmespath::Value::Kind::Object: {
      const jmespath::Object& entries = v.as_object();
      if (depth >= kPlainDepth) return false;
      // A map with a tag may be a part, and one that names a language an expression.
      for (const auto& [key, item] : entries) {
        // Any key equal to the part tag or a language name declines the object, e.g. `{"a": 1,
        // "$special": "input"}`.
        if (key == InputValueExpression::ContentPart::union_info().tag || names_any(key, kLanguages)) return false;
      }
      InputObjectExpression members;
      members.entries.reserve(entries.size());
      for (const auto& [key, item] : entries) {
        InputValueExpression x;
        if (!plain_literal(item, x, depth + 1)) return false;
        // The engine's keys are distinct, and in the order the general reading keeps.
        members.append_new(key, WithExpression<InputValueExpression>::literal(std::move(x)));
      }
      out.value.emplace<kObject>(std::move(members));
      return true;
    }
    // Nulls are declined here; only a null at the top is handled, by `read_plain_result`.
    default:  // null and expression references
      return false;
  }
}

// Searches, and checks and charges what the result holds.
Result<jmespath::Value> jmespath_found(const std::string& text, const Params& params) {
  // The evaluation is charged before parsing, so a text that fails to parse still costs one
  // evaluation.
  if (Status s = charge(params.scope, CompileScope::kEvaluationCost)) return std::move(*s);
  jmespath::Value found;
  try {
    // Parse and search failures throw `jmespath::Error`; they become a JMESPath-kind error
    // carrying the engine's message.
    jmespath::Expression expression = JMESPATH_RUNTIME->compile(text);
    Status status;
    jmespath::Value root = root_of(params, status);
    if (status) return std::move(*status);
    // The engine polls this callback, and a requested interrupt surfaces as the Cancelled code
    // caught below.
    found = expression.search(root, [] { return interrupt_requested(); });
  } catch (const jmespath::Error& e) {
    if (e.code() == jmespath::ErrorCode::Cancelled) return interrupted_error();
    return ExpressionError::jmespath(e.what());
  }
  // Without a scope both limits are UINT64_MAX, so only the depth bound applies.
  ResultReader reader(params.scope ? params.scope->value_limit() : UINT64_MAX,
                      params.scope ? params.scope->result_bytes_left() : UINT64_MAX);
  // A failed check is held until the work it counted is charged, so a charge failure is reported
  // ahead of it.
  Status fits = reader.check(found, 0);
  if (Status s = charge(params.scope, reader.nodes())) return std::move(*s);
  if (Status s = charge_bytes(params.scope, reader.bytes() * CompileScope::kResultByteCost))
    return std::move(*s);
  if (fits) return std::move(*fits);
  return found;
}

}  // namespace

Result<serde::Value> jmespath_result(const std::string& text, const Params& params) {
  Result<jmespath::Value> found = jmespath_found(text, params);
  if (!found) return std::move(found).error();
  return ResultReader::read(*found);
}

// A null result is no value, as in the general reading; `out` is assigned only when this returns
// true.
bool read_plain_result(const jmespath::Value& found, OneOrMany<InputValueExpression>& out) {
  if (found.is_null()) {
    out = OneOrMany<InputValueExpression>::many();
    return true;
  }
  InputValueExpression one;
  if (!plain_literal(found, one, 0)) return false;
  out = OneOrMany<InputValueExpression>::one(std::move(one));
  return true;
}

Result<OneOrMany<InputValueExpression>> jmespath_templates(const std::string& text, const Params& params) {
  Result<jmespath::Value> found = jmespath_found(text, params);
  if (!found) return std::move(found).error();
  OneOrMany<InputValueExpression> plain;
  // The plain path skips building a `serde::Value`; anything it declines goes through the general
  // JSON reading.
  if (read_plain_result(*found, plain)) return plain;
  return deserialize_result<InputValueExpression>(ResultReader::read(*found));
}

// Only the item count is answered, e.g. {"items": [a, b, c]} gives 3; nothing is copied, so
// nothing is charged here.
Result<uint64_t> FromSpecial<uint64_t>::from_special(const Special& special, const Params& params) {
  if (special != "input_items_output_length") return ExpressionError::unsupported_special();
  const InputArray* items = input_items(*params.input);
  if (!items) return ExpressionError::unsupported_special();
  return static_cast<uint64_t>(items->size());
}

Result<std::vector<InputValue>> FromSpecial<std::vector<InputValue>>::from_special(
    const Special& special, const Params& params) {
  if (special != "input_items_optional_context_split")
    return ExpressionError::unsupported_special();
  const InputArray* items = input_items(*params.input);
  if (!items) return ExpressionError::unsupported_special();
  // `input_items` succeeded, so the input is known to be an object and this access cannot be null.
  const InputValue* context = params.input->get_if<InputObject>()->find("context");
  // Every item gets its own copy of the context.
  if (Status s = charge_input_copy(params, *params.input)) return std::move(*s);
  if (context) {
    if (Status s = charge_input_copy(params, *context, items->size())) return std::move(*s);
  }
  std::vector<InputValue> out;
  out.reserve(items->size());
  // Each result is {"items": [item]} plus the shared context when present, one object per item in
  // order.
  for (const InputValue& item : *items) {
    InputObject object;
    object.entries.emplace_back("items", InputValue{InputArray{item}});
    if (context) object.entries.emplace_back("context", *context);
    out.push_back(InputValue{std::move(object)});
  }
  return out;
}

Result<InputValue> FromSpecial<InputValue>::from_special(const Special& special,
                                                         const Params& params) {
  if (special == "input") {
    if (Status s = charge_input_copy(params, *params.input)) return std::move(*s);
    return *params.input;
  }
  if (special != "input_items_optional_context_merge")
    return ExpressionError::unsupported_special();
  // Expects an array of objects; any other element fails the whole merge with "unsupported special
  // expression".
  const auto* inputs = params.input->get_if<InputArray>();
  if (!inputs) return ExpressionError::unsupported_special();
  if (Status s = charge_input_copy(params, *params.input)) return std::move(*s);
  InputArray items;
  const InputValue* context = nullptr;
  for (size_t i = 0; i < inputs->size(); ++i) {
    const auto* object = (*inputs)[i].get_if<InputObject>();
    if (!object) return ExpressionError::unsupported_special();
    // A missing or non-array "items" adds nothing, and arrays are concatenated in element order.
    if (const InputValue* more = object->find("items")) {
      if (const auto* list = more->get_if<InputArray>())
        items.insert(items.end(), list->begin(), list->end());
    }
    // Only the first element's context is kept: [{"items":[1],"context":c},{"items":[2]}] gives
    // {"items":[1,2],"context":c}.
    if (i == 0) context = object->find("context");
  }
  InputObject merged;
  merged.entries.emplace_back("items", InputValue{std::move(items)});
  if (context) merged.entries.emplace_back("context", *context);
  return InputValue{std::move(merged)};
}

Result<InputValueExpression> FromSpecial<InputValueExpression>::from_special(const Special& special,
                                                                             const Params& params) {
  Result<InputValue> value = FromSpecial<InputValue>::from_special(special, params);
  if (!value) return std::move(value).error();
  return input_to_input_expression(std::move(value).value());
}

EvaluationMeter& evaluation_meter() {
  // Each thread has its own meter, so metering on one thread neither sees nor counts another's
  // evaluations.
  thread_local EvaluationMeter meter;
  return meter;
}

}  // namespace kestrune::functions::expression

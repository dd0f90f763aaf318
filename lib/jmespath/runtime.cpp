// Function registration, argument checking and the compile / search entry points.
#include "jmespath/runtime.h"

#include "jmespath/ast.h"
#include "jmespath/interpreter.h"
#include "jmespath/parser.h"

namespace jmespath {
namespace {

// `test` is a member-function pointer such as &Value::is_number. A non-array gives false; an empty
// array gives true, because no element fails the test.
bool all_elements(const Value& value, bool (Value::*test)() const) {
  if (!value.is_array()) return false;
  for (const Value& item : value.as_array()) {
    if (!(item.*test)()) return false;
  }
  return true;
}

// Names in bit order; keep in sync with ArgType::Bit.
constexpr const char* kBitNames[] = {
    "null",   "boolean", "number",        "string",        "array",
    "object", "expref",  "array[number]", "array[string]", "array[array]",
};

}  // namespace

// The bitwise results convert to bool, so any nonzero mask accepts. An array passes if kArray is
// set, or if any typed-array bit is set and every element passes that bit's test; an empty array
// passes every typed-array bit. The default case covers the three number kinds (Unsigned, Signed,
// Float).
bool ArgType::accepts(const Value& value) const {
  switch (value.kind()) {
    case Value::Kind::Null:
      return bits_ & kNull;
    case Value::Kind::Boolean:
      return bits_ & kBoolean;
    case Value::Kind::String:
      return bits_ & kString;
    case Value::Kind::Object:
      return bits_ & kObject;
    case Value::Kind::Expref:
      return bits_ & kExpref;
    case Value::Kind::Array:
      return (bits_ & kArray) ||
             ((bits_ & kArrayOfNumber) && all_elements(value, &Value::is_number)) ||
             ((bits_ & kArrayOfString) && all_elements(value, &Value::is_string)) ||
             ((bits_ & kArrayOfArray) && all_elements(value, &Value::is_array));
    default:
      return bits_ & kNumber;
  }
}

// A type that has every kAny bit prints as "any", with "|expref" added when kExpref is also set.
// Otherwise the names of the set bits are joined with '|' in bit order; for example kString |
// kArray sets bits 3 and 4 and gives "string|array". A type with no bits set gives an empty
// string.
std::string ArgType::name() const {
  if ((bits_ & kAny) == kAny) return (bits_ & kExpref) ? "any|expref" : "any";
  std::string out;
  // The index into kBitNames is the bit number, so the table must list names in the same order as
  // ArgType::Bit.
  for (size_t bit = 0; bit < std::size(kBitNames); ++bit) {
    if (!(bits_ & (1u << bit))) continue;
    if (!out.empty()) out += '|';
    out += kBitNames[bit];
  }
  return out;
}

// `position` is the call's offset and is attached to every error thrown here. Too few arguments is
// always an error; too many is an error only for a non-variadic signature.
void check_arguments(const Signature& signature, std::span<const Value> args, size_t position) {
  size_t expected = signature.params.size();
  if (args.size() < expected) {
    throw_runtime_error(ErrorCode::InvalidArity,
                        reason::not_enough_arguments(expected, args.size()), position);
  }
  if (!signature.variadic && args.size() > expected) {
    throw_runtime_error(ErrorCode::InvalidArity, reason::too_many_arguments(expected, args.size()),
                        position);
  }
  // For a variadic signature, arguments past the declared parameters are checked against the last
  // one, through min(i, expected - 1). For count(`1`, 'x', `2`) with one parameter, all three are
  // checked against params[0]. The index `i` in the error message is zero-based, so the second
  // argument is reported as "Argument 1".
  for (size_t i = 0; i < args.size(); ++i) {
    const ArgType& type = signature.params[std::min(i, expected - 1)];
    if (!type.accepts(args[i])) {
      throw_runtime_error(ErrorCode::InvalidType,
                          reason::invalid_type(i, type.name(), args[i].type_name()), position);
    }
  }
}

// Runs the node that the expref holds, with `current` as the input, and passes along the
// expression text.
Value Call::apply(const Value& expref, const Value& current) const {
  return evaluate(*expref.as_expref(), current, text_);
}

// Uses the call's own position, so an error raised by a function body points at the call in the
// expression.
void Call::fail(ErrorCode code, std::string reason) const {
  throw_runtime_error(code, std::move(reason), position_);
}

// The meter registers itself as this thread's running meter until it is destroyed, whether
// `evaluate` returns or throws. Strings, arrays and objects built during the search are charged
// against kDefaultLimit, and `cancelled` is polled each time the work count crosses a
// kPollInterval boundary.
Value Expression::search(const Value& root, CancelCheck cancelled) const {
  SearchMeter meter(SearchMeter::kDefaultLimit, cancelled);
  return evaluate(*tree_.root, root, tree_.source);
}

// `operator[]` copies `name` into the map key before `name` is moved into the slot below. An
// existing Function object is reused rather than replaced, so a pointer that `find` returned
// earlier keeps pointing at the newest definition.
void Runtime::register_function(std::string name, Signature signature, Body body) {
  auto& slot = functions_[name];
  if (!slot) slot = std::make_unique<Function>();
  // Replacing in place keeps pointers held by compiled expressions valid.
  slot->name = std::move(name);
  slot->signature = std::move(signature);
  slot->body = std::move(body);
}

// The transparent Hash together with std::equal_to<> lets the map be searched by string_view
// without building a std::string. Returns nullptr for an unknown name.
const Function* Runtime::find(std::string_view name) const {
  auto it = functions_.find(name);
  return it == functions_.end() ? nullptr : it->second.get();
}

// The resolver lets the parser bind each function name to its Function pointer at parse time. The
// lambda captures `this`, and a parse Error propagates to the caller.
Expression Runtime::compile(std::string_view text) const {
  FunctionResolver resolve = [this](std::string_view name) { return find(name); };
  return Expression(parse(text, resolve));
}

}  // namespace jmespath

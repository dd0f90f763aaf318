// The seven functions of the kit, registered after the standard ones. Bodies
// read their arguments through number_arg / number_array_arg, which repeat
// the engine's type errors for the case that a signature and a body disagree.
#include "functions/expression/runtime.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestrune::functions::expression {
namespace {

using jmespath::ArgType;
using jmespath::Call;
using jmespath::ErrorCode;
using jmespath::Value;

double arg_as_number(const Call& call, size_t position, const Value& value) {
  // Any JSON number, integer or float, is accepted and widened to double. Other types fail with
  // the engine's invalid-type reason at `position`.
  if (!value.is_number()) {
    call.fail(ErrorCode::InvalidType,
              jmespath::reason::invalid_type(position, "number", value.type_name()));
  }
  return value.to_double();
}

double number_arg(const Call& call, size_t position, size_t arity) {
  // `arity` only feeds the message, as in "expected 2, found 1".
  if (position >= call.args().size()) {
    call.fail(ErrorCode::InvalidArity,
              jmespath::reason::not_enough_arguments(arity, call.args().size()));
  }
  return arg_as_number(call, position, call.arg(position));
}

std::vector<double> number_array_arg(const Call& call, size_t position, size_t arity) {
  if (position >= call.args().size()) {
    call.fail(ErrorCode::InvalidArity,
              jmespath::reason::not_enough_arguments(arity, call.args().size()));
  }
  // The order is argument present, then an array, then each element a number.
  const Value& value = call.arg(position);
  if (!value.is_array()) {
    call.fail(ErrorCode::InvalidType,
              jmespath::reason::invalid_type(position, "array", value.type_name()));
  }
  std::vector<double> out;
  out.reserve(value.as_array().size());
  // A bad element is reported at the position of the whole argument.
  for (const Value& item : value.as_array()) out.push_back(arg_as_number(call, position, item));
  return out;
}

// Overflow and not-a-number results become 0.0 rather than errors.
Value finite_or_zero(double d) {
  return Value::floating(std::isfinite(d) ? d : 0.0);
}

Value add(const Call& c) {
  // The result is always a float: add(1, 2) yields 3.0. multiply(1e200, 1e200) overflows to
  // infinity and becomes 0.0.
  return finite_or_zero(number_arg(c, 0, 2) + number_arg(c, 1, 2));
}

Value subtract(const Call& c) {
  return finite_or_zero(number_arg(c, 0, 2) - number_arg(c, 1, 2));
}

Value multiply(const Call& c) {
  return finite_or_zero(number_arg(c, 0, 2) * number_arg(c, 1, 2));
}

Value divide(const Call& c) {
  double a = number_arg(c, 0, 2);
  double b = number_arg(c, 1, 2);
  // A zero divisor of either sign gives JSON null instead of infinity, because -0.0 == 0.0 is
  // true.
  if (b == 0.0) return Value();
  return finite_or_zero(a / b);
}

// fmod is exact: a - b * trunc(a / b) without rounding, with the sign of a.
Value mod(const Call& c) {
  double a = number_arg(c, 0, 2);
  double b = number_arg(c, 1, 2);
  // As in divide, a zero divisor gives null. Otherwise fmod keeps a's sign: mod(-7, 3) is -1.0 and
  // mod(7, -3) is 1.0.
  if (b == 0.0) return Value();
  return finite_or_zero(std::fmod(a, b));
}

Value zip_map(const Call& c) {
  // The kArrayOfArray signature has already ensured that both levels are arrays. `n` is the
  // longest row's length; an empty outer list or only empty rows give n = 0, so the expression is
  // never applied.
  const jmespath::Array& rows = c.arg(1).as_array();
  size_t n = 0;
  for (const Value& inner : rows) n = std::max(n, inner.as_array().size());
  jmespath::Array out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    jmespath::Array row;
    row.reserve(rows.size());
    for (const Value& inner : rows) {
      const jmespath::Array& items = inner.as_array();
      // A shorter array is padded with null: [[1,2],[10,20,30]] builds the rows [1,10], [2,20] and
      // [null,30].
      row.push_back(i < items.size() ? items[i] : Value());
    }
    // The expref is applied to each built row in turn. An error from the expression, such as sum
    // over a null, ends the whole call.
    out.push_back(c.apply(c.arg(0), Value::array(std::move(row))));
  }
  return Value::array(std::move(out));
}

Value l1_normalize(const Call& c) {
  // The zero-sum case gives 1/n to each element, so [0.0, -0.0] gives [0.5, 0.5]. An empty array
  // skips both loops and returns [].
  std::vector<double> v = number_array_arg(c, 0, 1);
  double s = 0.0;
  for (double x : v) s += std::fabs(x);
  jmespath::Array out;
  out.reserve(v.size());
  for (double x : v) {
    // An infinite sum turns finite quotients into 0 and infinite ones into NaN; finite_or_zero
    // maps both to 0.0.
    out.push_back(s != 0.0 ? finite_or_zero(x / s)
                           : Value::floating(1.0 / static_cast<double>(v.size())));
  }
  return Value::array(std::move(out));
}

struct KitFunction {
  const char* name;
  jmespath::Signature signature;
  Value (*body)(const Call&);
};

const jmespath::Runtime* build_runtime() {
  // Allocated once and handed out as const. Standard functions are registered first, then the
  // kit's table.
  auto* runtime = new jmespath::Runtime();
  runtime->register_standard_functions();
  const KitFunction table[] = {
      {"add", {{ArgType::kNumber, ArgType::kNumber}}, add},
      {"subtract", {{ArgType::kNumber, ArgType::kNumber}}, subtract},
      {"multiply", {{ArgType::kNumber, ArgType::kNumber}}, multiply},
      {"divide", {{ArgType::kNumber, ArgType::kNumber}}, divide},
      {"mod", {{ArgType::kNumber, ArgType::kNumber}}, mod},
      {"zip_map", {{ArgType::kExpref, ArgType::kArrayOfArray}}, zip_map},
      {"l1_normalize", {{ArgType::kArrayOfNumber}}, l1_normalize},
  };
  for (const KitFunction& f : table) runtime->register_function(f.name, f.signature, f.body);
  return runtime;
}

}  // namespace

const jmespath::Runtime& JmespathRuntimeHandle::operator*() const {
  // Built once, never freed: it lives as long as the process.
  static const jmespath::Runtime* runtime = build_runtime();
  return *runtime;
}

jmespath::Value search(std::string_view expression, const jmespath::Value& root) {
  // Compiles the text anew on every call; no compiled expression is cached here.
  return JMESPATH_RUNTIME->compile(expression).search(root);
}

}  // namespace kestrune::functions::expression

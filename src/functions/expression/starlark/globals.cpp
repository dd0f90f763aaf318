// The custom builtins. Each takes one positional argument; a "numeric value"
// is a float, or an int taken as its nearest double (infinite beyond the
// double range). A bool is never numeric.
#include "functions/expression/starlark/globals.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace kestrune::functions::expression::starlark {

namespace sl = ::starlark;

bool numeric_value(sl::Value v, double* out) {
  if (v.tag == sl::Tag::Float) {
    *out = v.f;
    return true;
  }
  if (v.is_int()) {
    *out = sl::int_to_double_sat(v);
    return true;
  }
  return false;
}

namespace {

bool numeric(sl::Value v, double* out) { return numeric_value(v, out); }

double numeric_arg(const char* fn, sl::Value v) {
  double d;
  if (!numeric(v, &d)) sl::fail(sl::err::want_type(fn, "x", "int or float", sl::type_name(v)));
  return d;
}

sl::Value custom_sum(sl::Thread& t, sl::Args& a) {
  sl::Value xs = a.v[0];
  if (xs.tag != sl::Tag::List) sl::fail(sl::err::want_type("sum", "xs", "list", sl::type_name(xs)));
  double total = 0.0;
  for (sl::Value x : sl::as_list(xs)->items) {
    t.heap.work(1);  // a long list is summed within the cancellation's reach
    double d;
    if (!numeric(x, &d)) sl::fail(std::string("sum: expected number, got ") + sl::type_name(x));
    total += d;
  }
  return sl::Value::real(total);
}

sl::Value custom_abs(sl::Thread&, sl::Args& a) {
  return sl::Value::real(std::fabs(numeric_arg("abs", a.v[0])));
}

sl::Value custom_float(sl::Thread&, sl::Args& a) {
  return sl::Value::real(numeric_arg("float", a.v[0]));
}

sl::Value custom_round(sl::Thread&, sl::Args& a) {
  double d = numeric_arg("round", a.v[0]);
  // Adding the largest double below one half rounds halves away from zero
  // without the error that adding 0.5 makes at 0.49999999999999994.
  double r = std::trunc(d + std::copysign(0.49999999999999994, d));
  if (std::isnan(r)) return sl::Value::integer(0);
  if (r >= 9223372036854775808.0) return sl::Value::integer(std::numeric_limits<int64_t>::max());
  if (r <= -9223372036854775808.0) return sl::Value::integer(std::numeric_limits<int64_t>::min());
  return sl::Value::integer(static_cast<int64_t>(r));
}

const sl::Globals& custom_environment() {
  static const sl::Globals env = [] {
    sl::Globals g;
    g.add_native("sum", "xs, /", " Sum of a list of numbers. Returns 0 for empty list.",
                 custom_sum);
    g.add_native("abs", "x, /", " Absolute value of a number.", custom_abs);
    g.add_native("float", "x, /", " Convert to float.", custom_float);
    g.add_native("round", "x, /", " Round a number to the nearest integer.", custom_round);
    g.set_doc(" Register custom functions that extend Starlark's standard library.");
    g.freeze();
    return g;
  }();
  return env;
}

}  // namespace

void register_custom_functions(sl::Globals& builder) {
  const sl::Globals& custom = custom_environment();
  for (const std::string& name : custom.names()) builder.set(name, *custom.lookup(name));
  builder.set_doc(custom.doc());
}

const sl::Globals& LazyGlobals::get() const {
  // A function-local static: built by the first caller, others wait.
  static const sl::Globals globals = [] {
    sl::Globals g = sl::Globals::standard();
    register_custom_functions(g);
    g.freeze();
    return g;
  }();
  return globals;
}

}  // namespace kestrune::functions::expression::starlark

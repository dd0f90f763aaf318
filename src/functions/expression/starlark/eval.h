// Evaluating a "$starlark" expression.
//
// Each evaluation is a fresh module under the file name "expression" in the
// kit's dialect, with `input`, `output` and `map` defined in that order, run
// against the frozen STARLARK_GLOBALS with no loader, no print and no step
// limit (the host's interrupt check still stops it). The module's value is the
// value of its last top-level statement, converted while the module lives:
// None is no value, a value T's reader accepts is one, and a list is read
// element by element (None elements skipped) when T rejects it as a whole.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "functions/expression/error.h"
#include "functions/expression/expression.h"
#include "functions/expression/params.h"
#include "functions/expression/starlark/convert.h"

namespace kestrune::functions::expression::starlark {

using Convert = std::function<Status(sl::Value, ReadContext&)>;

// Parses and runs `source` with the root's variables, then hands the module's
// value to `convert`. Parse and run failures carry the interpreter's rendering.
Status run_module(const std::string& source, const Params& params, const Convert& convert);

template <class T>
Status svalue_to_one_or_many(sl::Value v, ReadContext& cx, OneOrMany<T>& out) {
  if (v.is_none()) {
    out = OneOrMany<T>::many();
    return std::nullopt;
  }
  T whole{};
  Status whole_error = from_starlark(v, whole, cx);
  if (!whole_error) {
    out = OneOrMany<T>::one(std::move(whole));
    return std::nullopt;
  }
  if (v.tag != sl::Tag::List) return whole_error;
  std::vector<T> values;
  for (sl::Value item : sl::as_list(v)->items) {
    if (item.is_none()) continue;
    T x{};
    if (Status s = from_starlark(item, x, cx)) return s;
    values.push_back(std::move(x));
  }
  out = OneOrMany<T>::collect(std::move(values));
  return std::nullopt;
}

template <class T>
Result<OneOrMany<T>> with_eval_result(const std::string& source, const Params& params) {
  OneOrMany<T> out = OneOrMany<T>::many();
  Status s = run_module(source, params, [&](sl::Value v, ReadContext& cx) {
    return svalue_to_one_or_many<T>(v, cx, out);
  });
  if (s) return std::move(*s);
  return out;
}

}  // namespace kestrune::functions::expression::starlark

// Evaluating expressions into values of the type a field wants.
//
// `evaluate<T>` runs one expression and gives a `OneOrMany<T>`; `compile_one<T>`
// then insists on exactly one value ("expected one value, found many" for none
// and for several). The three roads:
//   - "$jmespath": the text is parsed, the root's JMESPath form searched, and
//     the result read by `deserialize_result`: null is no value, a value T reads
//     is one, an array of nulls and T values is those values (nulls dropped);
//     anything else is the OneOrMany mismatch text.
//   - "$starlark": `with_eval_result` (starlark/eval.h).
//   - "$special": `FromSpecial<T>`, exactly one value; a type without one
//     answers every name with "unsupported special expression".
// A new target type needs its JSON reader (the record declarations give it),
// its Starlark reader (starlark/convert.h) and, when it answers specials, a
// `FromSpecial` specialisation.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "functions/expression/error.h"
#include "functions/expression/expression.h"
#include "functions/expression/params.h"
#include "functions/expression/scope.h"
#include "functions/expression/starlark/eval.h"
#include "serde/codec.h"
#include "serde/value.h"

namespace kestrune::functions::expression {

struct InputValueExpression;

template <class T>
struct FromSpecial {
  static Result<T> from_special(const Special&, const Params&) {
    return ExpressionError::unsupported_special();
  }
};

template <>
struct FromSpecial<uint64_t> {
  static Result<uint64_t> from_special(const Special& special, const Params& params);
};

template <>
struct FromSpecial<std::vector<InputValue>> {
  static Result<std::vector<InputValue>> from_special(const Special& special, const Params& params);
};

template <>
struct FromSpecial<InputValue> {
  static Result<InputValue> from_special(const Special& special, const Params& params);
};

template <>
struct FromSpecial<InputValueExpression> {
  static Result<InputValueExpression> from_special(const Special& special, const Params& params);
};

template <>
struct FromSpecial<TaskOutputOwned> {
  static Result<TaskOutputOwned> from_special(const Special& special, const Params& params) {
    return task_output_from_special(special, params);
  }
};

// Searches the root with a JMESPath text; null for a result that is null.
Result<serde::Value> jmespath_result(const std::string& text, const Params& params);

// The same search read as templates. A result that plainly holds literals only
// (texts, integers, finite numbers, booleans, and arrays and maps of them that
// cannot be content parts or expressions) is read straight from the engine's value by
// `read_plain_result`, which declines every other; those are read as
// `deserialize_result` reads the JSON value.
Result<OneOrMany<InputValueExpression>> jmespath_templates(const std::string& text, const Params& params);
bool read_plain_result(const jmespath::Value& found, OneOrMany<InputValueExpression>& out);

template <class T>
Result<OneOrMany<T>> deserialize_result(const serde::Value& v) {
  if (v.is_null()) return OneOrMany<T>::many();
  serde::ReadState st;
  ++st.quiet;
  T one{};
  if (serde::read_value(v, one, st)) return OneOrMany<T>::one(std::move(one));
  // Stopped short of the thread's stack: no other reading would fare better.
  if (st.hard) return ExpressionError::limit(std::move(st.error));
  if (v.is_list()) {
    std::vector<T> values;
    bool ok = true;
    for (const serde::Value& item : v.as_list()) {
      if (item.is_null()) continue;
      T x{};
      if (!serde::read_value(item, x, st)) {
        if (st.hard) return ExpressionError::limit(std::move(st.error));
        ok = false;
        break;
      }
      values.push_back(std::move(x));
    }
    if (ok) return OneOrMany<T>::collect(std::move(values));
  }
  return ExpressionError::json(std::string(kOneOrManyMismatch));
}

// Counts and times this thread's evaluations while `on`, so that a benchmark
// can tell a check's evaluations from the work around them.
struct EvaluationMeter {
  bool on = false;
  uint64_t count = 0;
  uint64_t nanos = 0;
};
EvaluationMeter& evaluation_meter();

template <class T>
Result<OneOrMany<T>> evaluate_unmetered(const Expression& expression, const Params& params) {
  switch (expression.language()) {
    case Language::kJmespath: {
      if constexpr (std::is_same_v<T, InputValueExpression>) return jmespath_templates(expression.text(), params);
      Result<serde::Value> result = jmespath_result(expression.text(), params);
      if (!result) return std::move(result).error();
      return deserialize_result<T>(*result);
    }
    case Language::kStarlark:
      return starlark::with_eval_result<T>(expression.text(), params);
    case Language::kSpecial:
      break;
  }
  if (Status s = charge(params.scope, CompileScope::kEvaluationCost)) return std::move(*s);
  Result<T> value = FromSpecial<T>::from_special(expression.special_name(), params);
  if (!value) return std::move(value).error();
  return OneOrMany<T>::one(std::move(value).value());
}

template <class T>
Result<OneOrMany<T>> evaluate(const Expression& expression, const Params& params) {
  EvaluationMeter& meter = evaluation_meter();
  if (!meter.on) [[likely]] return evaluate_unmetered<T>(expression, params);
  const auto start = std::chrono::steady_clock::now();
  Result<OneOrMany<T>> result = evaluate_unmetered<T>(expression, params);
  meter.nanos += std::chrono::duration_cast<std::chrono::nanoseconds>(
                     std::chrono::steady_clock::now() - start)
                     .count();
  ++meter.count;
  return result;
}

template <class T>
Result<T> one_value(Result<OneOrMany<T>> result) {
  if (!result) return std::move(result).error();
  if (!result->is_one()) return ExpressionError::expected_one_value();
  return std::move(result->get_one());
}

template <class T>
Result<T> compile_one(const Expression& expression, const Params& params) {
  if constexpr (serde::IsOptional<T>::value) {
    // An expression never gives the absent value: it must give one present one.
    using Inner = typename T::value_type;
    Result<Inner> inner = compile_one<Inner>(expression, params);
    if (!inner) return std::move(inner).error();
    return T(std::move(inner).value());
  } else {
    return one_value(evaluate<T>(expression, params));
  }
}

template <class T>
Result<OneOrMany<T>> compile_one_or_many(const Expression& expression, const Params& params) {
  return evaluate<T>(expression, params);
}

// A literal is taken as it stands; an expression must give exactly one value.
template <class T>
Result<T> compile_one(WithExpression<T> field, const Params& params) {
  if (const Expression* e = field.as_expression()) return compile_one<T>(*e, params);
  return std::move(std::get<1>(field.value));
}

// A literal is one value; an expression gives what it gives.
template <class T>
Result<OneOrMany<T>> compile_one_or_many(WithExpression<T> field, const Params& params) {
  if (const Expression* e = field.as_expression()) return compile_one_or_many<T>(*e, params);
  return OneOrMany<T>::one(std::move(std::get<1>(field.value)));
}

// A list of template elements compiled into `out`: each element gives zero,
// one or several templates (a literal one), each compiled at once and
// appended, so that an element's values stand together at its place. The
// first error wins and ends the list.
template <class Template, class Out>
Status compile_elements(std::vector<WithExpression<Template>> elements, const Params& params,
                        std::vector<Out>& out) {
  out.reserve(out.size() + elements.size());
  auto append = [&](Template&& t) -> Status {
    Result<Out> compiled = std::move(t).compile(params);
    if (!compiled) return std::move(compiled).error();
    out.push_back(std::move(compiled).value());
    return std::nullopt;
  };
  for (WithExpression<Template>& element : elements) {
    Result<OneOrMany<Template>> found = compile_one_or_many(std::move(element), params);
    if (!found) return std::move(found).error();
    if (found->is_one()) {
      if (Status s = append(std::move(found->get_one()))) return s;
      continue;
    }
    for (Template& t : found->get_many()) {
      if (Status s = append(std::move(t))) return s;
    }
  }
  return std::nullopt;
}

}  // namespace kestrune::functions::expression

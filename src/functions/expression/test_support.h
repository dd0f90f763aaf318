// Helpers of the expression tests: values from JSON text, and the outcome of an
// evaluation as one text ("one <json>", "many [<json>,...]" or the error's
// display text) so that a table row states the whole result.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "functions/expression/compile.h"
#include "functions/expression/input_value.h"
#include "serde/codec.h"
#include "serde/json.h"
#include "serde/json_parse.h"

namespace kestrune::functions::expression::testing {

inline serde::Value json(std::string_view text) {
  std::optional<serde::Value> v = serde::parse_json(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? *v : serde::Value();
}

template <class T>
T read_json(std::string_view text) {
  T out{};
  serde::ReadState st;
  EXPECT_TRUE(serde::read_value(json(text), out, st)) << text << ": " << st.error;
  return out;
}

inline InputValue input(std::string_view text) {
  return read_json<InputValue>(text);
}

template <class T>
std::string render(const Result<OneOrMany<T>>& r) {
  if (!r) return r.error().display();
  auto& shape = const_cast<OneOrMany<T>&>(r.value());
  if (shape.is_one()) return "one " + serde::to_json(shape.get_one());
  return "many " + serde::to_json(shape.get_many());
}

template <class T>
std::string render(const Result<T>& r) {
  if (!r) return r.error().display();
  return serde::to_json(r.value());
}

template <class T>
std::string evaluate_text(const Expression& e, const Params& params) {
  return render<T>(evaluate<T>(e, params));
}

}  // namespace kestrune::functions::expression::testing

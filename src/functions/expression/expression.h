// Expressions and the fields that may hold them.
//
// An expression is a one-entry object whose key names the language:
// {"$jmespath": text}, {"$starlark": source} or {"$special": name}. Texts are
// kept exactly as read; a text that does not parse is found out only when it is
// evaluated. A `WithExpression<T>` holds an expression or a literal T and reads
// the expression form first, so a one-entry object with one of the three keys
// and a valid payload is always an expression. `OneOrMany<T>` is what one
// evaluation yields before its caller decides how many values it accepts.
//
// Both reading modes come from the declarations: buffered values (inside any
// union, and JSON) by the tree's rules, direct Python values by the
// externally-tagged rules of the Python reader.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "functions/expression/builtins.h"
#include "serde/record.h"

namespace kestrune::functions::expression {

enum class Language {
  kJmespath,  // "$jmespath"
  kStarlark,  // "$starlark"
  kSpecial,   // "$special"
};

struct Expression {
  std::variant<std::string, std::string, Special> value;
  static constexpr auto union_info() {
    return serde::external<3>("Expression", {"$jmespath", "$starlark", "$special"});
  }
  bool operator==(const Expression&) const = default;

  static Expression jmespath(std::string text) {
    return {decltype(value)(std::in_place_index<0>, std::move(text))};
  }
  static Expression starlark(std::string text) {
    return {decltype(value)(std::in_place_index<1>, std::move(text))};
  }
  static Expression special(Special s) { return {decltype(value)(std::in_place_index<2>, s)}; }

  Language language() const { return static_cast<Language>(value.index()); }
  // The JMESPath text or Starlark source; only for those two languages.
  const std::string& text() const {
    return value.index() == 0 ? std::get<0>(value) : std::get<1>(value);
  }
  const Special& special_name() const { return std::get<2>(value); }
};

template <class T>
struct WithExpression {
  std::variant<Expression, T> value;
  static constexpr auto union_info() {
    return serde::untagged<2>("WithExpression", {"Expression", "Value"});
  }
  bool operator==(const WithExpression&) const = default;

  static WithExpression literal(T x) {
    return {decltype(value)(std::in_place_index<1>, std::move(x))};
  }
  static WithExpression expression(Expression e) {
    return {decltype(value)(std::in_place_index<0>, std::move(e))};
  }
  const Expression* as_expression() const { return std::get_if<0>(&value); }
  bool is_literal() const { return value.index() == 1; }
};

template <class T>
struct OneOrMany {
  // One value, or several in order (none meaning no value at all).
  std::variant<T, std::vector<T>> value;

  static OneOrMany one(T x) { return {decltype(value)(std::in_place_index<0>, std::move(x))}; }
  static OneOrMany many(std::vector<T> xs = {}) {
    return {decltype(value)(std::in_place_index<1>, std::move(xs))};
  }
  // One value, then none or several: exactly one left is One.
  static OneOrMany collect(std::vector<T> xs) {
    if (xs.size() == 1) return one(std::move(xs[0]));
    return many(std::move(xs));
  }
  bool is_one() const { return value.index() == 0; }
  T& get_one() { return std::get<0>(value); }
  std::vector<T>& get_many() { return std::get<1>(value); }
};

}  // namespace kestrune::functions::expression

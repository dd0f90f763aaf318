// The one error of expression evaluation and compilation, and the result type
// that carries either a value or that error.
//
// The first seven kinds and their display texts are fixed: callers raise the
// text as ValueError and the quality checks quote it. `Limit` is the kit's own:
// a bound that keeps one compile from running away (results that keep holding
// expressions, work that doubles at each level, decimal overflow).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace kestrune::functions::expression {

struct ExpressionError {
  enum class Kind {
    kJmespath,            // the JMESPath engine's message, unchanged
    kStarlarkParse,       // "starlark parse error: {}"
    kStarlarkEvaluation,  // "starlark evaluation error: {}"
    kStarlarkConversion,  // "starlark conversion error: {}"
    kJson,                // the JSON reader's message, unchanged
    kExpectedOneValue,    // "expected one value, found many"
    kUnsupportedSpecial,  // "unsupported special expression"
    kLimit,               // a bound of the kit, its message unchanged
  };

  Kind kind;
  std::string message;  // the payload; empty for the two kinds without one

  static ExpressionError jmespath(std::string m) { return {Kind::kJmespath, std::move(m)}; }
  static ExpressionError starlark_parse(std::string m) {
    return {Kind::kStarlarkParse, std::move(m)};
  }
  static ExpressionError starlark_evaluation(std::string m) {
    return {Kind::kStarlarkEvaluation, std::move(m)};
  }
  static ExpressionError starlark_conversion(std::string m) {
    return {Kind::kStarlarkConversion, std::move(m)};
  }
  static ExpressionError json(std::string m) { return {Kind::kJson, std::move(m)}; }
  static ExpressionError expected_one_value() { return {Kind::kExpectedOneValue, {}}; }
  static ExpressionError unsupported_special() { return {Kind::kUnsupportedSpecial, {}}; }
  static ExpressionError limit(std::string m) { return {Kind::kLimit, std::move(m)}; }

  std::string display() const;
  bool operator==(const ExpressionError&) const = default;
};

// The JSON reader's text for a result that is neither one value nor a list of them.
inline constexpr std::string_view kOneOrManyMismatch =
    "data did not match any variant of untagged enum OneOrMany";

// A value of T or the error that prevented it.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(ExpressionError error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const ExpressionError& error() const& { return std::get<1>(v_); }
  ExpressionError&& error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, ExpressionError> v_;
};

// An operation that gives nothing but may fail: empty on success.
using Status = std::optional<ExpressionError>;

}  // namespace kestrune::functions::expression

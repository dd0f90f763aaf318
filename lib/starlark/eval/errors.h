// The evaluator's error type and the catalogue of its message texts. Every
// runtime message is built here so that wording stays uniform.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "starlark/syntax/ast.h"

namespace starlark {

// One line of a traceback: a call site and the function it was made in.
struct TraceEntry {
  std::string function;
  syntax::Span span;
};

// A runtime failure. `span` is where it arose (once `located`); `trace`
// gains one entry per call site the error leaves, innermost first.
struct EvalError : std::exception {
  std::string msg;
  syntax::Span span;
  bool located = false;
  std::vector<TraceEntry> trace;
  explicit EvalError(std::string m) : msg(std::move(m)) {}
  const char* what() const noexcept override { return msg.c_str(); }
};

[[noreturn]] void fail(std::string msg);

namespace err {
std::string unsupported_binary(std::string_view op, std::string_view l, std::string_view r);
std::string unsupported_unary(std::string_view op, std::string_view t);
std::string unhashable(std::string_view t);
std::string not_iterable(std::string_view t);
std::string not_indexable(std::string_view t);
std::string not_callable(std::string_view t);
std::string no_attr(std::string_view t, std::string_view name);
std::string index_out_of_range(int64_t i, size_t n);
std::string key_not_found(std::string_view key_repr);
std::string frozen(std::string_view what);
std::string during_iteration(std::string_view what);
std::string undefined(std::string_view name);
std::string local_before_assignment(std::string_view name);
std::string division_by_zero(std::string_view op);
std::string unordered(std::string_view op, std::string_view l, std::string_view r);
std::string want_type(std::string_view fn, std::string_view param, std::string_view want,
                      std::string_view got);
std::string too_many_args(std::string_view fn, size_t max, size_t got);
std::string missing_arg(std::string_view fn, std::string_view param);
std::string unexpected_kwarg(std::string_view fn, std::string_view name);
std::string duplicate_arg(std::string_view fn, std::string_view name);
std::string positional_by_name(std::string_view fn, std::string_view name);
std::string no_kwargs(std::string_view fn);
constexpr const char* kRecursionDepth = "comparison exceeded maximum recursion depth";
constexpr const char* kNestingDepth = "value nested too deeply";
constexpr const char* kStackOverflow = "Starlark call stack overflow";
constexpr const char* kCancelled = "evaluation cancelled";
constexpr const char* kOutOfMemory = "out of memory";
}  // namespace err

}  // namespace starlark

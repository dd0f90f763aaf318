// The evaluator's error type and the catalogue of its message texts. Every
// runtime message is built here so that wording stays uniform.
#pragma once

#include <cstdint>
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

// Why an evaluation stopped, for embedders that treat each differently.
enum class Failure : uint8_t {
  None,       // it did not fail
  Error,      // the program is wrong: a parse, resolve or evaluation error
  Cancelled,  // the embedder's cancel check asked it to stop
  Memory,     // it needed more memory than its budget, or allocation failed
  Stack,      // the thread's native stack was about to run out
};

// A runtime failure. `span` is where it arose (once `located`); `trace`
// gains one entry per call site the error leaves, innermost first. A native
// that catches EvalError must rethrow it unless `kind` is Failure::Error.
struct EvalError : std::exception {
  std::string msg;
  syntax::Span span;
  bool located = false;
  Failure kind = Failure::Error;
  std::vector<TraceEntry> trace;
  explicit EvalError(std::string m, Failure k = Failure::Error) : msg(std::move(m)), kind(k) {}
  const char* what() const noexcept override { return msg.c_str(); }
};

[[noreturn]] void fail(std::string msg);
[[noreturn]] void fail_cancelled();
[[noreturn]] void fail_stack();

// A change to a list or dict that a frozen value or a running iteration
// refuses; each is named one way wherever it happens.
enum class Change : uint8_t {
  Append,         // list.append
  Clear,          // list.clear, dict.clear
  Extend,         // list.extend
  Insert,         // list.insert, d[k] = v, dict.update, dict.setdefault
  Pop,            // list.pop
  Remove,         // list.remove
  Delete,         // dict.pop, dict.popitem
  AssignElement,  // l[i] = v
  AddAssign,      // l += x
  OrAssign,       // d |= x
};

namespace err {
std::string unsupported_binary(std::string_view op, std::string_view l, std::string_view r);
std::string unsupported_unary(std::string_view op, std::string_view t);
std::string unhashable(std::string_view t);
std::string not_iterable(std::string_view t);
std::string not_indexable(std::string_view t);
std::string not_callable(std::string_view t);
std::string no_attr(std::string_view t, std::string_view name);
std::string index_out_of_range(std::string_view i, size_t n);
std::string key_not_found(std::string_view key_repr);
std::string frozen(Change c);
// `type` is the changed value's type name.
std::string during_iteration(Change c, std::string_view type);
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
std::string float_division_by_zero();
std::string float_modulo_by_zero();
std::string repeat_too_large();
std::string excessive_repeat(int64_t k, size_t unit);
std::string in_string_operand(std::string_view t);
std::string want_int(std::string_view what, std::string_view got);
std::string no_item_assignment(std::string_view t);
std::string zero_slice_step();
std::string bad_slice_operand(std::string_view t);
std::string range_slice_overflow();
std::string chr_range(std::string_view cp);
std::string chr_surrogate(std::string_view cp);
std::string int_base();
std::string int_base_non_string();
std::string float_to_int(std::string_view f);
std::string no_len(std::string_view t);
std::string no_args(std::string_view fn);
std::string empty_sequence(std::string_view fn);
std::string ord_length(size_t n);
std::string range_zero_step();
std::string want_iterable(std::string_view fn, std::string_view got);
std::string pair_not_iterable(std::string_view fn, size_t i, std::string_view t);
std::string pair_length(std::string_view fn, size_t i, size_t n);
std::string format_requires(char verb, std::string_view kind, std::string_view t);
std::string unknown_conversion(std::string_view c);
std::string incomplete_format();
std::string format_not_enough();
std::string format_too_many();
std::string format_switch(bool to_manual);
std::string format_index();
std::string format_field_syntax(std::string_view name);
std::string format_keyword(std::string_view name);
std::string format_single_brace();
std::string format_unmatched();
std::string format_options(std::string_view options);
std::string global_before_assignment(std::string_view name);
std::string cannot_assign(std::string_view what);
std::string int_too_large(unsigned bits);
std::string duplicate_key(std::string_view key);
std::string star_not_iterable(std::string_view t);
std::string starstar_not_mapping(std::string_view t);
std::string keyword_not_string(std::string_view t);
std::string duplicate_keyword(std::string_view name);
std::string unpack_non_sequence(std::string_view t);
std::string unpack_count(size_t got, size_t want);
std::string no_settable_field(std::string_view t, std::string_view name);
std::string no_loader(std::string_view module);
std::string annotation_mismatch(std::string_view shown, std::string_view t,
                                std::string_view annotation, std::string_view what);
std::string int_to_float();
std::string negative_shift(std::string_view n);
std::string shift_too_large(std::string_view n);
std::string not_in_list(std::string_view fn);
std::string empty_list(std::string_view fn);
std::string missing_key(std::string_view fn, std::string_view key);
std::string empty_dict(std::string_view fn);
std::string substring_not_found(std::string_view fn);
std::string join_element(std::string_view t);
std::string empty_separator(std::string_view fn);
std::string invalid_int_literal(int base, std::string_view text);
std::string invalid_float_literal(std::string_view text);
std::string float_literal_too_large(std::string_view text);
std::string int_arg_range(std::string_view fn, std::string_view param);
std::string memory_budget(size_t limit);
std::string case_mapping(std::string_view fn, std::string_view why);
constexpr const char* kRecursionDepth = "comparison exceeded maximum recursion depth";
constexpr const char* kNestingDepth = "value nested too deeply";
constexpr const char* kStackOverflow = "Starlark call stack overflow";
constexpr const char* kCancelled = "evaluation cancelled";
constexpr const char* kNativeStack = "recursion limit exceeded";
constexpr const char* kOutOfMemory = "out of memory";
}  // namespace err

}  // namespace starlark

// The engine's one error type and the catalogue of its reasons.
//
// Every failure is an Error thrown out of compile or search: a kind ("Parse
// error" before evaluation, "Runtime error" during it), a code for callers
// that dispatch on the cause, the reason text and a byte offset into the
// expression. All reason texts are built by the functions below, nowhere else.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace jmespath {

enum class ErrorCode {
  Syntax,           // malformed expression text or literal
  InvalidType,      // an argument or value of the wrong type
  InvalidArity,     // wrong argument count
  InvalidValue,     // a well-typed but unusable value (slice step 0)
  UnknownFunction,  // call of a name the runtime does not know
  TooDeep,          // expression or value nesting past the engine's bound
  TooLarge,         // a search making more values than its bound
  Cancelled,        // the search's cancel check asked it to stop
};

class Error : public std::runtime_error {
 public:
  Error(bool runtime, ErrorCode code, std::string reason, size_t position);

  bool is_runtime() const { return runtime_; }
  ErrorCode code() const { return code_; }
  const std::string& reason() const { return reason_; }
  size_t position() const { return position_; }

 private:
  bool runtime_;
  ErrorCode code_;
  std::string reason_;
  size_t position_;
};

// The reason texts; keep the wording of the first three as callers document it.
namespace reason {
std::string not_enough_arguments(size_t expected, size_t found);
std::string too_many_arguments(size_t expected, size_t found);
std::string invalid_type(size_t position, std::string_view expected, std::string_view given);
std::string invalid_return_type(size_t position, std::string_view expected, std::string_view given);
std::string unknown_function(std::string_view name);
std::string slice_step_zero();
std::string unexpected_token(std::string_view token);
std::string unexpected_end();
std::string unknown_character(std::string_view text);
std::string unterminated(std::string_view what);
std::string invalid_escape();
std::string invalid_literal();
std::string quoted_function_name();
std::string expression_too_deep();
std::string value_too_deep();
std::string search_too_large();
std::string search_cancelled();
}  // namespace reason

[[noreturn]] void throw_parse_error(ErrorCode code, std::string reason, size_t position);
[[noreturn]] void throw_runtime_error(ErrorCode code, std::string reason, size_t position);

}  // namespace jmespath

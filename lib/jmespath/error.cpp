// Error rendering and the reason catalogue.
#include "jmespath/error.h"

namespace jmespath {
namespace {

// Gives the text that what() returns, for example "Parse error: Unexpected end of expression (at
// position 2)"; the position is the byte offset passed in.
std::string render(bool runtime, const std::string& reason, size_t position) {
  std::string out = runtime ? "Runtime error: " : "Parse error: ";
  out += reason;
  out += " (at position ";
  out += std::to_string(position);
  out += ")";
  return out;
}

// Shared by both arity reasons: "Not enough arguments", 2 and 1 give "Not enough arguments:
// expected 2, found 1".
std::string counted(const char* head, size_t expected, size_t found) {
  return std::string(head) + ": expected " + std::to_string(expected) + ", found " +
         std::to_string(found);
}

}  // namespace

// The base class is initialised before the members, so render reads reason before it is moved into
// reason_; what() holds the full rendered line while reason() keeps the bare text.
Error::Error(bool runtime, ErrorCode code, std::string reason, size_t position)
    : std::runtime_error(render(runtime, reason, position)),
      runtime_(runtime),
      code_(code),
      reason_(std::move(reason)),
      position_(position) {}

// The runtime flag is the only difference from throw_runtime_error: it chooses the "Parse error"
// prefix and makes is_runtime() false.
void throw_parse_error(ErrorCode code, std::string reason, size_t position) {
  throw Error(false, code, std::move(reason), position);
}

void throw_runtime_error(ErrorCode code, std::string reason, size_t position) {
  throw Error(true, code, std::move(reason), position);
}

namespace reason {

std::string not_enough_arguments(size_t expected, size_t found) {
  return counted("Not enough arguments", expected, found);
}

std::string too_many_arguments(size_t expected, size_t found) {
  return counted("Too many arguments", expected, found);
}

// position here is the argument index counted from 0, so the first argument reads as "Argument 0".
std::string invalid_type(size_t position, std::string_view expected, std::string_view given) {
  return "Argument " + std::to_string(position) + " expects type " + std::string(expected) +
         ", given " + std::string(given);
}

// Used when an expression argument gives a value of the wrong kind; position again counts
// arguments from 0.
std::string invalid_return_type(size_t position, std::string_view expected,
                                std::string_view given) {
  return "Expression of argument " + std::to_string(position) + " must give " +
         std::string(expected) + ", given " + std::string(given);
}

std::string unknown_function(std::string_view name) {
  return "Call to undefined function " + std::string(name);
}

std::string slice_step_zero() {
  return "Slice step cannot be 0";
}

// The token text is written as given, so the caller supplies any quoting, as in "']'".
std::string unexpected_token(std::string_view token) {
  return "Unexpected token " + std::string(token);
}

std::string unexpected_end() {
  return "Unexpected end of expression";
}

std::string unknown_character(std::string_view text) {
  return "Unexpected character " + std::string(text);
}

std::string unterminated(std::string_view what) {
  return "Unterminated " + std::string(what);
}

std::string invalid_escape() {
  return "Invalid escape sequence";
}

std::string invalid_literal() {
  return "Invalid JSON literal";
}

std::string quoted_function_name() {
  return "A quoted identifier cannot name a function";
}

std::string expression_too_deep() {
  return "Expression nested too deeply";
}

std::string value_too_deep() {
  return "Value nested too deeply";
}

std::string search_too_large() {
  return "Search made too many values";
}

// This reason is not in the catalogue's pinned list; the cancellation checks of the function tests
// compare it word for word.
std::string search_cancelled() {
  return "Search was cancelled";
}

}  // namespace reason
}  // namespace jmespath

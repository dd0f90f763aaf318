// The texts of every scanner, parser and resolver error, in one place so that
// their wording stays consistent. parser_test.cpp and resolver_test.cpp pin
// the exact texts.
#pragma once

#include <string>
#include <string_view>

namespace starlark::syntax::errors {

// Joins up to three pieces in order; the last two default to empty, so the messages below can pass
// one, two or three parts.
inline std::string cat(std::string_view a, std::string_view b = {}, std::string_view c = {}) {
  std::string out(a);
  out.append(b);
  out.append(c);
  return out;
}

// Scanner.
inline std::string invalid_utf8() {
  return "invalid UTF-8 in source text";
}
inline std::string unexpected_char(std::string_view ch) {
  return cat("unexpected character '", ch, "'");
}
inline std::string tab_indent() {
  return "tab characters are not allowed in indentation";
}
inline std::string bad_unindent() {
  return "unindent does not match any outer indentation level";
}
inline std::string reserved_keyword(std::string_view w) {
  return cat("keyword '", w, "' is reserved");
}
inline std::string fstring() {
  return "f-strings are not allowed";
}
inline std::string bytes_literal() {
  return "bytes literals are not supported";
}
inline std::string unterminated_string() {
  return "unterminated string literal";
}
// The escape messages put a backslash before `e`, so `e` is the escape text without it: e = "q"
// gives "invalid escape sequence \q".
inline std::string invalid_escape(std::string_view e) {
  return cat("invalid escape sequence \\", e);
}
inline std::string truncated_escape(std::string_view e) {
  return cat("truncated escape sequence \\", e);
}
inline std::string escape_too_large(std::string_view e) {
  return cat("escape sequence \\", e, " is out of range");
}
inline std::string surrogate_escape(std::string_view e) {
  return cat("escape sequence \\", e, " denotes a surrogate (U+D800 to U+DFFF), not a character");
}
inline std::string invalid_int(std::string_view t) {
  return cat("invalid int literal: ", t);
}
// Keeps the same prefix as invalid_int, so both read alike; the octal hint comes after the literal
// text.
inline std::string leading_zero(std::string_view t) {
  return cat("invalid int literal: ", t, " (use the 0o prefix for octal)");
}
inline std::string invalid_float(std::string_view t) {
  return cat("invalid float literal: ", t);
}
inline std::string float_too_large(std::string_view t) {
  return cat("float literal is too large: ", t);
}

// Parser.
inline std::string source_too_large() {
  return "source text is too large";
}
// With no `want` the text is "unexpected <got>"; otherwise the expectation is appended, so got
// "')'" with want "identifier" gives "unexpected ')', expected identifier".
inline std::string unexpected(std::string_view got, std::string_view want = {}) {
  return want.empty() ? cat("unexpected ", got) : cat("unexpected ", got, cat(", expected ", want));
}
inline std::string too_deep() {
  return "source nesting is too deep";
}
// `what` is a plural noun phrase that opens the sentence; the parser passes texts such as "lambda
// expressions", giving "lambda expressions are not allowed in this dialect".
inline std::string disabled(std::string_view what) {
  return cat(what, " are not allowed in this dialect");
}
inline std::string comparison_chain() {
  return "comparison operators are not associative; use parentheses";
}
inline std::string bad_assign_target() {
  return "invalid assignment target";
}
inline std::string bad_index_target() {
  return "left-hand-side of assignment must take the form `a`, `a.b` or `a[b]`";
}
inline std::string bad_aug_target() {
  return "invalid target for augmented assignment";
}
// `why` is one of the parser's fixed explanations, so "misplaced /" yields "invalid parameter
// list: misplaced /"; arg_order below has the same shape for calls.
inline std::string param_order(std::string_view why) {
  return cat("invalid parameter list: ", why);
}
inline std::string duplicate_param(std::string_view n) {
  return cat("duplicate parameter: ", n);
}
inline std::string arg_order(std::string_view why) {
  return cat("invalid argument list: ", why);
}
inline std::string duplicate_kwarg(std::string_view n) {
  return cat("duplicate keyword argument: ", n);
}
inline std::string load_args() {
  return "load statement needs a module and at least one name";
}
inline std::string load_name(std::string_view n) {
  return cat("load: invalid name to import: ", n);
}
inline std::string load_not_top() {
  return "load statement not at top level";
}
// The word `w` opens the message, so it should name the statement itself.
inline std::string outside_loop(std::string_view w) {
  return cat(w, " not in a loop");
}
inline std::string return_outside() {
  return "return statement not within a function";
}
inline std::string top_level_stmt(std::string_view w) {
  return cat(w, " statement not within a function");
}

// Resolver.
inline std::string undefined(std::string_view n) {
  return cat("undefined: ", n);
}
inline std::string global_reassign(std::string_view n, std::string_view line) {
  return cat("cannot reassign global ", n, cat(" declared on line ", line));
}
inline std::string aug_global(std::string_view n) {
  return cat("cannot reassign global ", n, " by augmented assignment");
}

}  // namespace starlark::syntax::errors

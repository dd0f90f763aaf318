// The catalogue of runtime error texts.
#include "starlark/eval/errors.h"

#include <string>

namespace starlark {

void fail(std::string msg) {
  // The error starts unlocated, with an empty trace and kind Failure::Error. Callers that catch it
  // fill in the span and the trace entries.
  throw EvalError(std::move(msg));
}

void fail_cancelled() {
  // The fixed text is paired with the Cancelled kind, so handlers can tell a cancel apart from a
  // program error without parsing messages.
  throw EvalError(err::kCancelled, Failure::Cancelled);
}

void fail_stack() {
  // This uses a fixed text with the Stack kind, as distinct from a Starlark-level call stack
  // overflow.
  throw EvalError(err::kNativeStack, Failure::Stack);
}

namespace err {
using S = std::string;
S unsupported_binary(std::string_view op, std::string_view l, std::string_view r) {
  // Left type, then op, then right type. For example, ("+", "int", "string") gives "unknown binary
  // op: int + string".
  return "unknown binary op: " + S(l) + " " + S(op) + " " + S(r);
}
S unsupported_unary(std::string_view op, std::string_view t) {
  // No space is put between the operator and the type, so ("-", "string") gives "unknown unary op:
  // -string".
  return "unknown unary op: " + S(op) + S(t);
}
S unhashable(std::string_view t) {
  return "unhashable type: " + S(t);
}
S not_iterable(std::string_view t) {
  return S(t) + " value is not iterable";
}
S not_indexable(std::string_view t) {
  // The brackets enclose a literal "..." rather than the index value.
  return "unhandled index operation " + S(t) + "[...]";
}
S not_callable(std::string_view t) {
  return "invalid call of non-function (" + S(t) + ")";
}
S no_attr(std::string_view t, std::string_view name) {
  return S(t) + " has no ." + S(name) + " field or method";
}
S index_out_of_range(std::string_view i, size_t n) {
  // The index arrives already formatted, so it can be any integer's text, while n is the sequence
  // length.
  return "index " + S(i) + " out of range: length " + std::to_string(n);
}
S key_not_found(std::string_view key) {
  // The key is inserted verbatim, so callers pass its printed form, quotes included, e.g. "\"k\""
  // gives "key \"k\" not in dict".
  return "key " + S(key) + " not in dict";
}
namespace {
// The verb of a change, read before the changed value's name.
std::string_view change_verb(Change c) {
  // Each verb is worded to read inside "cannot <verb> <noun>", so it carries its own preposition,
  // e.g. "insert into".
  switch (c) {
    case Change::Append:
      return "append to";
    case Change::Clear:
      return "clear";
    case Change::Extend:
      return "extend";
    case Change::Insert:
      return "insert into";
    case Change::Pop:
      return "pop from";
    case Change::Remove:
      return "remove from";
    case Change::Delete:
      return "delete from";
    case Change::AssignElement:
      return "assign to element of";
    case Change::AddAssign:
      return "apply += to";
    case Change::OrAssign:
      return "apply |= to";
  }
  // Reached only for a value outside the listed enumerators, which then reads "cannot change ...".
  return "change";
}
}  // namespace
S frozen(Change c) {
  // For example, Change::Pop gives "cannot pop from frozen value".
  return "cannot " + S(change_verb(c)) + " frozen value";
}
S during_iteration(Change c, std::string_view type) {
  // The type name takes the place of "frozen", e.g. (Change::Delete, "dict") gives "cannot delete
  // from dict during iteration".
  return "cannot " + S(change_verb(c)) + " " + S(type) + " during iteration";
}
S undefined(std::string_view name) {
  return "undefined: " + S(name);
}
S local_before_assignment(std::string_view name) {
  return "local variable " + S(name) + " referenced before assignment";
}
S division_by_zero(std::string_view op) {
  // Only "%" selects the modulo text; any other op, "//" included, gives the division text.
  return S(op == "%" ? "integer modulo by zero" : "integer division by zero");
}
S unordered(std::string_view op, std::string_view l, std::string_view r) {
  // Uses the same operand order as unsupported_binary, but ends with "not implemented".
  return S(l) + " " + S(op) + " " + S(r) + " not implemented";
}
S want_type(std::string_view fn, std::string_view param, std::string_view want,
            std::string_view got) {
  // The type that was got comes before the wanted type, e.g. "sum: for parameter xs: got tuple,
  // want list".
  return S(fn) + ": for parameter " + S(param) + ": got " + S(got) + ", want " + S(want);
}
S too_many_args(std::string_view fn, size_t max, size_t got) {
  // max is the count of positional parameters and got the count of positional arguments supplied.
  return S(fn) + ": got " + std::to_string(got) + " arguments, want at most " + std::to_string(max);
}
S missing_arg(std::string_view fn, std::string_view param) {
  return S(fn) + ": missing argument for " + S(param);
}
S unexpected_kwarg(std::string_view fn, std::string_view name) {
  return S(fn) + ": unexpected keyword argument \"" + S(name) + "\"";
}
S duplicate_arg(std::string_view fn, std::string_view name) {
  return S(fn) + ": got multiple values for parameter \"" + S(name) + "\"";
}
S positional_by_name(std::string_view fn, std::string_view name) {
  return S(fn) + ": positional-only parameter \"" + S(name) + "\" passed by name";
}
S no_kwargs(std::string_view fn) {
  return S(fn) + ": unexpected keyword arguments";
}

S float_division_by_zero() {
  return "floating-point division by zero";
}
S float_modulo_by_zero() {
  return "floating-point modulo by zero";
}
S repeat_too_large() {
  return "repeat count too large";
}
S excessive_repeat(int64_t k, size_t unit) {
  // For example, (3, 4) gives "excessive repeat (3 * 4 elements)".
  return "excessive repeat (" + std::to_string(k) + " * " + std::to_string(unit) + " elements)";
}
S in_string_operand(std::string_view t) {
  return "'in <string>' requires string as left operand, not " + S(t);
}
S want_int(std::string_view what, std::string_view got) {
  return S(what) + ": got " + S(got) + ", want int";
}
S no_item_assignment(std::string_view t) {
  return S(t) + " value does not support item assignment";
}
S zero_slice_step() {
  return "zero is not a valid slice step";
}
S bad_slice_operand(std::string_view t) {
  return "invalid slice operand " + S(t);
}
S range_slice_overflow() {
  return "range slice out of range";
}
S chr_range(std::string_view cp) {
  // The code point arrives as preformatted text, and the message quotes the valid limits in hex.
  return "chr: Unicode code point " + S(cp) + " out of range (<0 or >0x10FFFF)";
}
S chr_surrogate(std::string_view cp) {
  return "chr: Unicode code point " + S(cp) + " is a surrogate (0xD800 to 0xDFFF), not a character";
}
S int_base() {
  // The accepted base range 2 to 36 is fixed in the text.
  return "int: base must be an integer >= 2 && <= 36";
}
S int_base_non_string() {
  return "int: can't convert non-string with explicit base";
}
S float_to_int(std::string_view f) {
  return "cannot convert float " + S(f) + " to integer";
}
S no_len(std::string_view t) {
  return "len: value of type " + S(t) + " has no len";
}
S no_args(std::string_view fn) {
  return S(fn) + ": got 0 arguments, want at least 1";
}
S empty_sequence(std::string_view fn) {
  return S(fn) + ": argument is an empty sequence";
}
S ord_length(size_t n) {
  return "ord: string encodes " + std::to_string(n) + " Unicode code points, want 1";
}
S range_zero_step() {
  return "range: step argument must not be zero";
}
S want_iterable(std::string_view fn, std::string_view got) {
  return S(fn) + ": got " + S(got) + ", want iterable";
}
S pair_not_iterable(std::string_view fn, size_t i, std::string_view t) {
  // i is the element's index, printed after '#', e.g. "element #0".
  return S(fn) + ": cannot convert element #" + std::to_string(i) + " to a pair: " + S(t) +
         " is not iterable";
}
S pair_length(std::string_view fn, size_t i, size_t n) {
  return S(fn) + ": element #" + std::to_string(i) + " has length " + std::to_string(n) +
         ", want 2";
}
S format_requires(char verb, std::string_view kind, std::string_view t) {
  // S(1, verb) builds a one-character string. For example, ('d', "integer", "string") gives "%d
  // format requires integer: string".
  return "%" + S(1, verb) + " format requires " + S(kind) + ": " + S(t);
}
S unknown_conversion(std::string_view c) {
  return "unknown conversion " + S(c);
}
S incomplete_format() {
  return "incomplete format";
}
S format_not_enough() {
  return "not enough arguments for format string";
}
S format_too_many() {
  return "too many arguments for format string";
}
S format_switch(bool to_manual) {
  // to_manual is true when automatic numbering came first and a numbered field followed, and false
  // for the reverse.
  return to_manual ? "cannot switch from automatic to manual field numbering"
                   : "cannot switch from manual to automatic field numbering";
}
S format_index() {
  return "tuple index out of range";
}
S format_field_syntax(std::string_view name) {
  return "attribute or element syntax is not supported in replacement fields: " + S(name);
}
S format_keyword(std::string_view name) {
  return "keyword " + S(name) + " not found";
}
S format_single_brace() {
  return "single '}' in format";
}
S format_unmatched() {
  return "unmatched '{' in format";
}
S format_options(std::string_view options) {
  return "format options are not supported in replacement fields: " + S(options);
}
S global_before_assignment(std::string_view name) {
  return "global variable " + S(name) + " referenced before assignment";
}
S cannot_assign(std::string_view what) {
  return "cannot assign to " + S(what);
}
S int_too_large(unsigned bits) {
  // bits is printed as given, e.g. 131072 gives "int too large (more than 131072 bits)".
  return "int too large (more than " + std::to_string(bits) + " bits)";
}
S duplicate_key(std::string_view key) {
  return "duplicate key: " + S(key);
}
S star_not_iterable(std::string_view t) {
  return "argument after * must be iterable, not " + S(t);
}
S starstar_not_mapping(std::string_view t) {
  return "argument after ** must be a mapping, not " + S(t);
}
S keyword_not_string(std::string_view t) {
  return "keywords must be strings, not " + S(t);
}
S duplicate_keyword(std::string_view name) {
  return "multiple values for keyword argument \"" + S(name) + "\"";
}
S unpack_non_sequence(std::string_view t) {
  return "got " + S(t) + " in sequence assignment";
}
S unpack_count(size_t got, size_t want) {
  // got greater than want picks "too many", and anything else picks "too few". For example, (1, 2)
  // gives "too few values to unpack (got 1, want 2)".
  return S(got > want ? "too many" : "too few") + " values to unpack (got " + std::to_string(got) +
         ", want " + std::to_string(want) + ")";
}
S no_settable_field(std::string_view t, std::string_view name) {
  return S(t) + " value has no field or method " + S(name) + " that can be assigned";
}
S no_loader(std::string_view module) {
  return "cannot load " + S(module) + ": no module loader is available";
}
S annotation_mismatch(std::string_view shown, std::string_view t, std::string_view annotation,
                      std::string_view what) {
  // The value text, its type and the annotation are each wrapped in backticks. what is appended as
  // given, so callers supply its own quoting.
  return "Value `" + S(shown) + "` of type `" + S(t) + "` does not match the type annotation `" +
         S(annotation) + "` for " + S(what);
}
S int_to_float() {
  return "int too large to convert to float";
}
S negative_shift(std::string_view n) {
  return "negative shift count: " + S(n);
}
S shift_too_large(std::string_view n) {
  return "shift count too large: " + S(n);
}
S not_in_list(std::string_view fn) {
  return S(fn) + ": value not in list";
}
S empty_list(std::string_view fn) {
  return S(fn) + ": list is empty";
}
S missing_key(std::string_view fn, std::string_view key) {
  return S(fn) + ": missing key " + S(key);
}
S empty_dict(std::string_view fn) {
  return S(fn) + ": empty dict";
}
S substring_not_found(std::string_view fn) {
  return S(fn) + ": substring not found";
}
S join_element(std::string_view t) {
  return "join: in list, want string, got " + S(t);
}
S empty_separator(std::string_view fn) {
  return S(fn) + ": empty separator";
}
S invalid_int_literal(int base, std::string_view text) {
  // The base is printed in decimal before the offending text.
  return "int: invalid literal with base " + std::to_string(base) + ": " + S(text);
}
S invalid_float_literal(std::string_view text) {
  return "float: invalid float literal: " + S(text);
}
S float_literal_too_large(std::string_view text) {
  return "float: floating-point number too large: " + S(text);
}
S int_arg_range(std::string_view fn, std::string_view param) {
  return S(fn) + ": " + S(param) + " out of range";
}
S memory_budget(size_t limit) {
  // limit is printed as a plain byte count, e.g. 1 << 20 gives 1048576.
  return "out of memory: the evaluation needs more than its budget of " + std::to_string(limit) +
         " bytes";
}
S case_mapping(std::string_view fn, std::string_view why) {
  // The reason text is placed in parentheses after the function name.
  return S(fn) + ": case mapping failed (" + S(why) + ")";
}
}  // namespace err

}  // namespace starlark

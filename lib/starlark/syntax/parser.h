// Parsing a module from source text under a dialect.
//
// parse_module copies the source and file name into the Module, so the caller
// may drop its own copies. It never throws on bad input and bounds its
// recursion: deeply nested source ends in an error, not a stack overflow.
#pragma once

#include <memory>
#include <string_view>

#include "starlark/syntax/ast.h"
#include "starlark/syntax/diagnostic.h"

namespace starlark::syntax {

// Language switches. A disabled construct is a parse error.
struct Dialect {
  bool enable_def = true;               // def statements
  bool enable_lambda = true;            // lambda expressions
  bool enable_load = true;              // load statements
  bool enable_keyword_only = true;      // bare `*` in a parameter list
  bool enable_positional_only = false;  // `/` in a parameter list
  bool enable_types = true;             // annotations `x: T` and `-> T`
  bool enable_top_level_stmt = true;    // if/for outside any def
  bool allow_global_reassign = true;    // binding a global more than once

  // The dialect every expression of the kit is parsed with.
  static Dialect kit() { return Dialect{}; }
  // The language as its reference describes it, without extensions.
  static Dialect standard() {
    Dialect d;
    d.enable_types = false;
    d.enable_top_level_stmt = false;
    d.allow_global_reassign = false;
    return d;
  }
};

struct ParseResult {
  std::unique_ptr<Module> module;  // null on error
  Error error;                     // set when module is null
};

// The deepest nesting of brackets, operators and blocks the parser accepts.
inline constexpr int kMaxNesting = 400;

ParseResult parse_module(std::string_view source, std::string_view file_name,
                         const Dialect& dialect);

}  // namespace starlark::syntax

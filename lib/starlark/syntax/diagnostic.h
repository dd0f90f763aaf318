// Errors with a source span, and their rendering as compiler-style text:
//
//   error: <message>
//    --> <file>:<line>:<col>
//     |
//   3 | x = y + 1
//     |     ^
//     |
//
// The text always ends with a newline. Parse, resolve and runtime errors share
// this layout; the evaluator prepends its traceback.
#pragma once

#include <string>
#include <string_view>

#include "starlark/syntax/ast.h"

namespace starlark::syntax {

struct Error {
  std::string message;
  Span span;
};

// Renders `message` located at `span` of `source` (named `file_name`).
std::string render_diagnostic(std::string_view message, std::string_view file_name,
                              std::string_view source, Span span);

// The same for an error of a parsed module.
inline std::string render_diagnostic(const Error& error, const Module& module) {
  return render_diagnostic(error.message, module.file_name, module.source, error.span);
}

}  // namespace starlark::syntax

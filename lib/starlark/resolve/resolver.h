// Name resolution: binds every identifier of a parsed module to a frame slot,
// a captured cell, a module variable or a name of the global environment (see
// the contract at the top of syntax/ast.h), and applies the static rules on
// names: undefined names, and global reassignment per dialect. (Placement
// rules such as `break` outside a loop are checked by the parser.)
//
// Resolution errors are static errors of the program, reported before it runs;
// an embedder that reports them as evaluation failures calls this at the start
// of evaluation.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "starlark/syntax/ast.h"
#include "starlark/syntax/diagnostic.h"
#include "starlark/syntax/parser.h"

namespace starlark::resolve {

struct Environment {
  // Module variables defined before the module runs; they take the first
  // global slots, in this order.
  std::vector<std::string> module_vars;
  // Whether the global environment defines `name`. Null means it is empty.
  std::function<bool(std::string_view name)> is_predeclared;
};

// Resolves `module` in place. Returns the first error found, if any.
std::optional<syntax::Error> resolve_module(syntax::Module& module, const Environment& env,
                                            const syntax::Dialect& dialect);

}  // namespace starlark::resolve

// A compact, one-line-per-statement text form of a syntax tree, for tests and
// debugging. Expressions print as S-expressions: `(+ a (* b c))`,
// `(call f 1 (= k v) (* xs))`, `(slice x 1 _ -1)`, `(tuple a b)`, `[a b]`,
// `(dict (k v))`, `(listcomp x (for x xs) (if x))`; strings print quoted with
// escapes. With bindings, identifiers carry their resolution: `x#L0` (local
// slot 0), `#C` cell, `#F` free, `#G` global, `#P` predeclared, `#U`
// universal, and functions show their frame layout.
#pragma once

#include <string>

#include "starlark/syntax/ast.h"

namespace starlark::syntax {

std::string dump_expr(const Expr* expr, bool bindings = false);
std::string dump_stmt(const Stmt* stmt, bool bindings = false);
// All statements of the module, one per line (nested blocks stay inline).
std::string dump_module(const Module& module, bool bindings = false);

}  // namespace starlark::syntax

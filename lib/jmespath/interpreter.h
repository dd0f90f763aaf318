// Tree-walking evaluation. Recursion follows the syntax tree, whose height
// the parser bounds; values are only read, never walked recursively here.
#pragma once

#include <string_view>

#include "jmespath/ast.h"
#include "jmespath/value.h"

namespace jmespath {

// Evaluates `node` against `current`; `text` is the expression, for error reports.
Value evaluate(const Node& node, const Value& current, std::string_view text);

}  // namespace jmespath

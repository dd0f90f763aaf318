// The Pratt parser: expression text to syntax tree.
//
// Binding powers follow the language's precedence (pipe weakest, then or,
// and, comparators, projections, '.', '!', '{', '[', '('). Recursion and tree
// height are both bounded; exceeding them is a parse error.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "jmespath/ast.h"

namespace jmespath {

// Maps a function name to its entry, or null when the name is unknown.
using FunctionResolver = std::function<const Function*(std::string_view)>;

// Throws a parse error for malformed text.
Tree parse(std::string_view text, const FunctionResolver& resolve = {});

}  // namespace jmespath

// The syntax tree the parser builds and the interpreter walks.
//
// Invariants: a tree is immutable once built and never deeper than
// kMaxTreeHeight, so every walk over it (evaluation, dump, destruction) is
// bounded; chains of '.' and '[n]' are one Subexpression with many children.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jmespath/lexer.h"
#include "jmespath/value.h"

namespace jmespath {

struct Function;

constexpr int kMaxTreeHeight = 256;

enum class NodeType : uint8_t {
  Identity,          // the current value, implicit (left of a bare projection)
  Current,           // '@'
  Field,             // name: object member or null
  Subexpression,     // children applied left to right
  Index,             // index: array element or null
  Slice,             // slice: array part or null
  Projection,        // children[0] an array, children[1] applied to each element
  ValueProjection,   // children[0] an object, children[1] applied to each value
  FilterProjection,  // children[0] array, [1] per kept element, [2] the condition
  Flatten,           // children[0] an array, one level of nested arrays merged
  Literal,           // value
  MultiSelectList,   // children evaluated into an array
  MultiSelectHash,   // keys[i] -> children[i]
  Or,                //
  And,               //
  Not,               //
  Comparator,        // op over children[0] and children[1]
  Pipe,              // children[1] applied to the result of children[0]
  Function,          // name(children...), function bound when the runtime knows name
  Expref,            // '&' children[0], passed unevaluated
};

struct Node {
  NodeType type;
  size_t position = 0;
  int height = 1;
  std::string name;
  Value value;
  int64_t index = 0;
  std::optional<int64_t> slice[3];
  TokenType op = TokenType::Eof;
  std::vector<std::string> keys;
  std::vector<std::unique_ptr<Node>> children;
  const jmespath::Function* function = nullptr;
};

// A compact one-line rendering of the tree, for tests and diagnostics.
std::string dump(const Node& node);

}  // namespace jmespath

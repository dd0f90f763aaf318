// The syntax tree the parser builds and the interpreter walks.
//
// Invariants: every node, child list and name lives in its Tree's arena, so a
// tree is freed in one sweep without recursion and building it costs a few
// allocations however many nodes it has. A tree is immutable once built and
// never deeper than kMaxTreeHeight, so every walk over it is bounded. Chains
// of '.' and '[n]' are one Subexpression with many children.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "jmespath/arena.h"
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
  Or,                // children[1] when children[0] is falsy
  And,               // children[0] when falsy, else children[1]
  Not,               // negated truthiness of children[0]
  Comparator,        // op over children[0] and children[1]
  Pipe,              // children[1] applied to the result of children[0]
  Function,          // name(children...), function bound when the runtime knows name
  Expref,            // '&' children[0], passed unevaluated
};

struct Node {
  NodeType type;
  TokenType op = TokenType::Eof;
  int32_t height = 1;
  uint32_t position = 0;
  std::string_view name;
  const Value* value = nullptr;
  int64_t index = 0;
  std::optional<int64_t> slice[3];
  ArenaArray<Node*> children;
  ArenaArray<std::string_view> keys;
  const jmespath::Function* function = nullptr;
};

// Owns the nodes of one expression, with everything they point to.
class Tree : public Arena {
 public:
  Tree() = default;
  Tree(Tree&&) = default;
  Tree& operator=(Tree&& other) noexcept {
    Arena::operator=(std::move(other));
    std::swap(root, other.root);
    std::swap(source, other.source);
    return *this;
  }

  Node* make(NodeType type, size_t position);

  const Node* root = nullptr;
  std::string_view source;  // the expression text, kept in the arena
};

// A compact one-line rendering of the tree, for tests and diagnostics.
std::string dump(const Node& node);

}  // namespace jmespath

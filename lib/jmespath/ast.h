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
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
  Or,                // children[1] when children[0] is falsy
  And,               // children[0] when falsy, else children[1]
  Not,               // negated truthiness of children[0]
  Comparator,        // op over children[0] and children[1]
  Pipe,              // children[1] applied to the result of children[0]
  Function,          // name(children...), function bound when the runtime knows name
  Expref,            // '&' children[0], passed unevaluated
};

// A growable array whose storage is in the tree's arena.
template <class T>
struct ArenaArray {
  T* data = nullptr;
  uint32_t count = 0;
  uint32_t capacity = 0;

  size_t size() const { return count; }
  T operator[](size_t i) const { return data[i]; }
  const T* begin() const { return data; }
  const T* end() const { return data + count; }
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

// Owns the nodes of one expression.
class Tree {
 public:
  Tree() = default;
  Tree(Tree&&) = default;
  Tree& operator=(Tree&& other) noexcept;
  ~Tree();

  // Starts a chunk of `bytes`; the parser sizes the first one from the text.
  void reserve(size_t bytes);
  Node* make(NodeType type, size_t position);
  std::string_view keep(std::string_view text);
  const Value* keep(Value value);
  template <class T>
  void push(ArenaArray<T>& array, T item) {
    if (array.count == array.capacity) grow(array);
    array.data[array.count++] = item;
  }

  const Node* root = nullptr;

 private:
  void* allocate(size_t bytes, size_t align);
  template <class T>
  void grow(ArenaArray<T>& array) {
    uint32_t capacity = array.capacity ? array.capacity * 2 : 2;
    T* data = static_cast<T*>(allocate(sizeof(T) * capacity, alignof(T)));
    for (uint32_t i = 0; i < array.count; ++i) data[i] = array.data[i];
    array.data = data;
    array.capacity = capacity;
  }

  std::vector<std::unique_ptr<std::byte[]>> chunks_;
  std::byte* free_ = nullptr;
  size_t left_ = 0;
  std::vector<Value*> values_;  // literals placed in the arena, destroyed by ~Tree
};

// A compact one-line rendering of the tree, for tests and diagnostics.
std::string dump(const Node& node);

}  // namespace jmespath

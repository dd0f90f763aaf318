// Node creation and the tree dump: "(type payload children...)".
#include "jmespath/ast.h"

#include <new>
#include <type_traits>

#include "jmespath/json.h"

namespace jmespath {

// Nodes are never destroyed one by one; the arena just drops its chunks.
static_assert(std::is_trivially_destructible_v<Node>);

namespace {

// Looks up the label by the enumerator's numeric value, so the table must list exactly one label
// per NodeType in declaration order: there are 20 of each, and Subexpression (value 3) prints as
// "sub".
const char* type_label(NodeType type) {
  static const char* const labels[] = {
      "identity", "current", "field",   "sub",     "index", "slice",  "project",
      "values",   "filter",  "flatten", "literal", "list",  "hash",   "or",
      "and",      "not",     "cmp",     "pipe",    "call",  "expref",
  };
  return labels[static_cast<int>(type)];
}

// An absent bound prints nothing, so a slice with only a step of -1 dumps as "(slice ::-1)".
void append_bound(std::string& out, const std::optional<int64_t>& b) {
  if (b) out += std::to_string(*b);
}

// Recurses once per tree level, so the depth is the tree's height; only node types with a payload
// write one before their children.
void dump_into(std::string& out, const Node& node) {
  out += '(';
  out += type_label(node.type);
  switch (node.type) {
    case NodeType::Field:
    case NodeType::Function:
      out += ' ';
      out += node.name;
      break;
    case NodeType::Index:
      out += ' ' + std::to_string(node.index);
      break;
    case NodeType::Literal:
      // A Literal node's value is dereferenced unchecked, so every Literal node must have been
      // given one.
      out += ' ' + to_json(*node.value);
      break;
    case NodeType::Comparator:
      out += ' ';
      out += token_name(node.op);
      break;
    case NodeType::Slice:
      out += ' ';
      append_bound(out, node.slice[0]);
      out += ':';
      append_bound(out, node.slice[1]);
      out += ':';
      append_bound(out, node.slice[2]);
      break;
    default:
      break;
  }
  for (size_t i = 0; i < node.children.size(); ++i) {
    out += ' ';
    // keys[i] pairs with children[i], so a hash with key a over field x dumps as "(hash a=(field
    // x))".
    if (node.type == NodeType::MultiSelectHash) {
      out += node.keys[i];
      out += '=';
    }
    dump_into(out, *node.children[i]);
  }
  out += ')';
}

}  // namespace

Node* Tree::make(NodeType type, size_t position) {
  // Built in place in the arena's memory and never destroyed on its own, which the static_assert
  // on trivial destruction allows; the position is narrowed to 32 bits.
  Node* n = new (allocate(sizeof(Node), alignof(Node))) Node();
  n->type = type;
  n->position = static_cast<uint32_t>(position);
  return n;
}

std::string dump(const Node& node) {
  std::string out;
  dump_into(out, node);
  return out;
}

}  // namespace jmespath

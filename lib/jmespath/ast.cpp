// The tree dump: "(type payload children...)", bounded by the tree height.
#include "jmespath/ast.h"

#include "jmespath/json.h"

namespace jmespath {
namespace {

const char* type_label(NodeType type) {
  static const char* const labels[] = {
      "identity", "current", "field", "sub", "index", "slice", "project", "values",
      "filter", "flatten", "literal", "list", "hash", "or", "and", "not", "cmp", "pipe",
      "call", "expref",
  };
  return labels[static_cast<int>(type)];
}

void append_bound(std::string& out, const std::optional<int64_t>& b) {
  if (b) out += std::to_string(*b);
}

void dump_into(std::string& out, const Node& node) {
  out += '(';
  out += type_label(node.type);
  switch (node.type) {
    case NodeType::Field:
    case NodeType::Function: out += ' ' + node.name; break;
    case NodeType::Index: out += ' ' + std::to_string(node.index); break;
    case NodeType::Literal: out += ' ' + to_json(node.value); break;
    case NodeType::Comparator: out += ' '; out += token_name(node.op); break;
    case NodeType::Slice:
      out += ' ';
      append_bound(out, node.slice[0]);
      out += ':';
      append_bound(out, node.slice[1]);
      out += ':';
      append_bound(out, node.slice[2]);
      break;
    default: break;
  }
  for (size_t i = 0; i < node.children.size(); ++i) {
    out += ' ';
    if (node.type == NodeType::MultiSelectHash) out += node.keys[i] + '=';
    dump_into(out, *node.children[i]);
  }
  out += ')';
}

}  // namespace

std::string dump(const Node& node) {
  std::string out;
  dump_into(out, node);
  return out;
}

}  // namespace jmespath

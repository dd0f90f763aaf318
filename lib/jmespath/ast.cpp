// The tree's arena and the tree dump: "(type payload children...)".
#include "jmespath/ast.h"

#include <algorithm>
#include <new>
#include <type_traits>

#include "jmespath/json.h"

namespace jmespath {

// Nodes are never destroyed one by one; the arena just drops its chunks.
static_assert(std::is_trivially_destructible_v<Node>);

namespace {

// The first chunk fits a typical expression; later ones double up to the cap.
constexpr size_t kFirstChunk = 2048;
constexpr size_t kMaxChunk = 65536;

const char* type_label(NodeType type) {
  static const char* const labels[] = {
      "identity", "current", "field",   "sub",     "index", "slice",  "project",
      "values",   "filter",  "flatten", "literal", "list",  "hash",   "or",
      "and",      "not",     "cmp",     "pipe",    "call",  "expref",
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
    case NodeType::Function:
      out += ' ';
      out += node.name;
      break;
    case NodeType::Index:
      out += ' ' + std::to_string(node.index);
      break;
    case NodeType::Literal:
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
    if (node.type == NodeType::MultiSelectHash) {
      out += node.keys[i];
      out += '=';
    }
    dump_into(out, *node.children[i]);
  }
  out += ')';
}

}  // namespace

// Alignments are powers of two.
static size_t padding(const std::byte* at, size_t align) {
  return (0 - reinterpret_cast<uintptr_t>(at)) & (align - 1);
}

void Tree::reserve(size_t bytes) {
  chunks_.push_back(std::make_unique_for_overwrite<std::byte[]>(bytes));
  free_ = chunks_.back().get();
  left_ = bytes;
}

void* Tree::allocate(size_t bytes, size_t align) {
  size_t pad = padding(free_, align);
  if (!free_ || pad + bytes > left_) {
    size_t size = std::min(kMaxChunk, kFirstChunk << std::min<size_t>(chunks_.size(), 5));
    reserve(std::max(size, bytes + align));
    pad = padding(free_, align);
  }
  void* out = free_ + pad;
  free_ += pad + bytes;
  left_ -= pad + bytes;
  return out;
}

Node* Tree::make(NodeType type, size_t position) {
  Node* n = new (allocate(sizeof(Node), alignof(Node))) Node();
  n->type = type;
  n->position = static_cast<uint32_t>(position);
  return n;
}

std::string_view Tree::keep(std::string_view text) {
  if (text.empty()) return {};
  auto* bytes = static_cast<char*>(allocate(text.size(), 1));
  std::copy(text.begin(), text.end(), bytes);
  return {bytes, text.size()};
}

const Value* Tree::keep(Value value) {
  values_.reserve(values_.size() + 1);
  Value* kept = new (allocate(sizeof(Value), alignof(Value))) Value(std::move(value));
  values_.push_back(kept);
  return kept;
}

Tree& Tree::operator=(Tree&& other) noexcept {
  // The other tree takes our old contents and frees them when it goes.
  std::swap(chunks_, other.chunks_);
  std::swap(free_, other.free_);
  std::swap(left_, other.left_);
  std::swap(values_, other.values_);
  std::swap(root, other.root);
  return *this;
}

Tree::~Tree() {
  for (Value* v : values_) v->~Value();
}

std::string dump(const Node& node) {
  std::string out;
  dump_into(out, node);
  return out;
}

}  // namespace jmespath

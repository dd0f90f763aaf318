// Per-type method tables. Each table is built once from rows of name,
// signature and body (kept sorted by name) and looked up by name.
#pragma once

#include <string_view>
#include <vector>

#include "starlark/eval/runtime.h"

namespace starlark {

class MethodTable {
 public:
  MethodTable(const BuiltinSpec* specs, size_t n) : methods_(make_builtins(specs, n)) {}
  const Builtin* find(std::string_view name) const {
    for (const Builtin* b : methods_)
      if (b->name == name) return b;
    return nullptr;
  }
  const std::vector<const Builtin*>& all() const { return methods_; }

 private:
  std::vector<const Builtin*> methods_;
};

const MethodTable& string_methods();
const MethodTable& list_methods();
const MethodTable& dict_methods();

}  // namespace starlark

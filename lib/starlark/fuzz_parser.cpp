// Fuzz target: parses and resolves arbitrary bytes under the kit's dialect,
// dumps the tree, and renders any error. Any crash, sanitizer report or
// unbounded recursion is a bug.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "starlark/fuzz_shapes.h"
#include "starlark/resolve/resolver.h"
#include "starlark/syntax/ast_dump.h"
#include "starlark/syntax/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace starlark;
  const std::string source =
      fuzz::expand(std::string_view(reinterpret_cast<const char*>(data), size));
  syntax::ParseResult r = syntax::parse_module(source, "fuzz", syntax::Dialect::kit());
  if (!r.module) {
    syntax::render_diagnostic(r.error.message, "fuzz", source, r.error.span);
    return 0;
  }
  resolve::Environment env;
  env.module_vars = {"input", "output", "map"};
  env.is_predeclared = [](std::string_view name) { return name == "len"; };
  if (auto error = resolve::resolve_module(*r.module, env, syntax::Dialect::kit())) {
    syntax::render_diagnostic(*error, *r.module);
  }
  syntax::dump_module(*r.module, true);
  return 0;
}

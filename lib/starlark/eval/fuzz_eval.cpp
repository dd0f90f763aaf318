// libFuzzer target: parses and runs arbitrary source under the kit's dialect
// and prints the result. Any input must end in a value or an error, never a
// crash, a leak or a hang (the cancel check bounds the work, the budget the
// memory).
#include <cstdint>
#include <string>

#include "starlark/fuzz_shapes.h"
#include "starlark/starlark.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const starlark::Globals globals = [] {
    starlark::Globals g = starlark::Globals::standard();
    g.freeze();
    return g;
  }();
  starlark::Evaluation ev(globals);
  int polls = 0;
  ev.set_cancel_check([&] { return ++polls > 50; });
  ev.set_memory_limit(size_t(256) << 20);
  std::string error;
  const std::string source =
      starlark::fuzz::expand(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!ev.parse(source, "expression", starlark::syntax::Dialect::kit(), &error)) return 0;
  starlark::Value v;
  std::string text;
  if (ev.run(&v, &error)) (void)starlark::repr(v, &text, &error);
  return 0;
}

// Parses arbitrary bytes as an expression and, when that succeeds, searches a
// small document with it: neither step may crash, leak or overflow the stack.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "jmespath/json.h"
#include "jmespath/runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const jmespath::Runtime* runtime = [] {
    auto* r = new jmespath::Runtime();
    r->register_standard_functions();
    return r;
  }();
  static const jmespath::Value document = jmespath::parse_json(
      R"({"a": [1, -2, 3.5, "x", null, {"b": [[1], [2, 3]]}], "c": {"d": true}})");
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    jmespath::Expression expression = runtime->compile(text);
    expression.search(document);
  } catch (const jmespath::Error&) {
  }
  return 0;
}

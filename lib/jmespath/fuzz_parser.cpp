// Parses arbitrary bytes as an expression and, when that succeeds, searches a
// document with it: neither step may crash, leak or overflow the stack.
//
// An input whose first byte has its high bit clear is the expression text
// itself, searched over a small fixed document. Otherwise the input generates
// deep and long cases: byte 1 sets a repeat count (up to ~100,000), byte 2 the
// shape of a generated document (deep, long, wide), and the rest splits at NUL
// bytes into a prefix, a middle repeated `count` times, and a suffix. Searches
// stop through their cancel check after a fixed amount of work, so that a
// quadratic expression over a long document ends too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "jmespath/json.h"
#include "jmespath/runtime.h"

namespace {

const jmespath::Runtime& runtime() {
  static const jmespath::Runtime* r = [] {
    auto* made = new jmespath::Runtime();
    made->register_standard_functions();
    return made;
  }();
  return *r;
}

int polls_left = 0;
bool out_of_work() {
  return --polls_left < 0;
}

void search(std::string_view text, const jmespath::Value& document) {
  try {
    jmespath::Expression expression = runtime().compile(text);
    polls_left = 256;
    jmespath::Value found = expression.search(document, out_of_work);
    // Written under a meter too: a result may share its parts 2^40 times over.
    jmespath::SearchMeter meter(jmespath::SearchMeter::kDefaultLimit, out_of_work);
    (void)jmespath::to_json(found);
  } catch (const jmespath::Error&) {
  }
}

// Arrays nested `depth` deep around a text, beside long and wide members.
jmespath::Value generated(uint8_t shape, size_t count) {
  jmespath::Value deep = jmespath::Value::string("x");
  size_t depth = (shape & 3) == 0 ? 0 : (shape & 3) == 1 ? 64 : (shape & 3) == 2 ? 1000 : 1100;
  for (size_t i = 0; i < depth; ++i) deep = jmespath::Value::array({deep});
  std::string text(shape & 4 ? count * 16 : count, static_cast<char>('a' + (shape >> 4) % 3));
  if (shape & 8) text += 'b';
  jmespath::Array wide;
  std::vector<jmespath::Object::Entry> keyed;
  size_t width = shape & 0x40 ? count : count % 64;
  for (size_t i = 0; i < width; ++i) {
    wide.push_back(i % 3 ? jmespath::Value::integer(static_cast<int64_t>(i % 7))
                         : jmespath::Value::string(std::to_string(i % 11)));
    keyed.emplace_back("k" + std::to_string(i), jmespath::Value::unsigned_integer(i));
  }
  jmespath::Object root;
  root.insert("a", jmespath::Value::array(std::move(wide)));
  root.insert("d", deep);
  root.insert("o", jmespath::Value::object(jmespath::Object::from_entries(std::move(keyed))));
  root.insert("s", jmespath::Value::string(text));
  root.insert("t", jmespath::Value::string(text.substr(text.size() / 2)));
  return jmespath::Value::object(std::move(root));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const jmespath::Value small = jmespath::parse_json(
      R"({"a": [1, -2, 3.5, "x", null, {"b": [[1], [2, 3]]}], "c": {"d": true}})");
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (size < 3 || (data[0] & 0x80) == 0) {
    search(bytes, small);
    return 0;
  }
  size_t count = static_cast<size_t>(data[1]) * static_cast<size_t>(data[1]) * 3 / 2;
  // The last document is kept: making a wide one costs more than most searches.
  static uint32_t made_for = UINT32_MAX;
  static jmespath::Value document;
  uint32_t key = uint32_t{data[1]} << 8 | data[2];
  if (key != made_for) {
    document = generated(data[2], count);
    made_for = key;
  }
  std::string_view rest = bytes.substr(3);
  size_t cut = rest.find('\0');
  std::string_view prefix = rest.substr(0, cut);
  std::string_view middle, suffix;
  if (cut != std::string_view::npos) {
    rest = rest.substr(cut + 1);
    cut = rest.find('\0');
    middle = rest.substr(0, cut);
    if (cut != std::string_view::npos) suffix = rest.substr(cut + 1);
  }
  std::string text(prefix);
  text.reserve(prefix.size() + middle.size() * count + suffix.size());
  for (size_t i = 0; i < count && text.size() < (1u << 20); ++i) text += middle;
  text += suffix;
  search(text, document);
  return 0;
}

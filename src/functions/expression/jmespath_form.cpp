// JSON values into and out of the JMESPath engine.
#include "functions/expression/jmespath_form.h"

#include "functions/expression/input_value.h"
#include "serde/errors.h"

namespace kestrune::functions::expression {

jmespath::Value jmespath_of_json(const serde::Value& v, uint64_t& nodes, uint64_t& bytes) {
  // Every value reached counts as one node, null included; bytes gathers the sizes of strings and
  // text keys. For {"ab":[1,"c"]} that is 4 nodes and 3 bytes.
  ++nodes;
  switch (v.kind()) {
    case serde::Value::Kind::kNull:
      return jmespath::Value::null();
    case serde::Value::Kind::kBool:
      return jmespath::Value::boolean(v.as_bool());
    case serde::Value::Kind::kU64:
      return jmespath::Value::unsigned_integer(v.as_u64());
    case serde::Value::Kind::kI64:
      return jmespath::Value::integer(v.as_i64());
    case serde::Value::Kind::kF64:
      // A non-finite float becomes null, as JmespathWriter writes it.
      return std::isfinite(v.as_f64()) ? jmespath::Value::floating(v.as_f64())
                                       : jmespath::Value::null();
    case serde::Value::Kind::kStr:
    // Bytes are passed to the engine as strings, read through as_str like text.
    case serde::Value::Kind::kBytes:
      bytes += v.as_str().size();
      return jmespath::Value::string(v.as_str());
    case serde::Value::Kind::kList: {
      jmespath::Array items;
      items.reserve(v.as_list().size());
      for (const serde::Value& item : v.as_list()) items.push_back(jmespath_of_json(item, nodes, bytes));
      return jmespath::Value::array(std::move(items));
    }
    case serde::Value::Kind::kMap: {
      std::vector<jmespath::Object::Entry> entries;
      entries.reserve(v.as_map().size());
      for (const auto& [key, item] : v.as_map()) {
        // Only text keys are kept; an entry under any other key, byte strings included, is dropped
        // and its value is neither converted nor counted.
        if (key.kind() != serde::Value::Kind::kStr) continue;
        bytes += key.as_str().size();
        entries.emplace_back(key.as_str(), jmespath_of_json(item, nodes, bytes));
      }
      return jmespath::Value::object(jmespath::Object::from_entries(std::move(entries)));
    }
  }
  return jmespath::Value::null();
}

namespace {

// Keep in sync with InputValue's variant order.
constexpr size_t kPart = 0, kObject = 1, kArray = 2, kString = 3, kInteger = 4, kNumber = 5;

// Strings borrow v's text and containers keep a pointer to v, so v must outlive the returned value
// and everything read from it.
jmespath::Value view_of(const InputValue& v) {
  switch (v.value.index()) {
    case kPart:
      return JmespathWriter()(*std::get<kPart>(v.value));
    case kObject:
      // The fill callback captures nothing; it gets back the InputValue through source, and runs
      // only when a search first reads the object.
      return jmespath::Value::lazy_object(&v, [](const void* source, jmespath::Object& out) {
        const auto& map = std::get<kObject>(static_cast<const InputValue*>(source)->value);
        std::vector<jmespath::Object::Entry> entries;
        entries.reserve(map.entries.size());
        // In the order JmespathWriter places them, so that the object finds its entries sorted.
        for_each_in_key_order(map.entries,
                              [&](const auto& entry) { entries.emplace_back(entry.first, view_of(entry.second)); });
        // Object keys are unique, and now in order.
        out = jmespath::Object::from_sorted_entries(std::move(entries));
      });
    case kArray:
      return jmespath::Value::lazy_array(&v, [](const void* source, jmespath::Array& out) {
        const auto& items = std::get<kArray>(static_cast<const InputValue*>(source)->value);
        out.reserve(items.size());
        for (const InputValue& item : items) out.push_back(view_of(item));
      });
    case kString:
      return jmespath::Value::borrowed_string(std::get<kString>(v.value).text());
    case kInteger:
      return jmespath::Value::integer(std::get<kInteger>(v.value));
    case kNumber: {
      double d = std::get<kNumber>(v.value);
      return std::isfinite(d) ? jmespath::Value::floating(d) : jmespath::Value::null();
    }
    default:
      return jmespath::Value::boolean(std::get<bool>(v.value));
  }
}

// Mirrors JmespathWriter's counting without building the form, except for a content part, which is
// written once to count it. For {"a":"xy"} that gives 2 nodes and 3 bytes.
void size_of(const InputValue& v, FormSize& size) {
  switch (v.value.index()) {
    case kPart: {
      JmespathWriter writer;
      writer(*std::get<kPart>(v.value));
      size.nodes += writer.nodes();
      size.bytes += writer.bytes();
      return;
    }
    case kObject:
      ++size.nodes;
      for (const auto& [key, item] : std::get<kObject>(v.value).entries) {
        size.bytes += key.size();
        size_of(item, size);
      }
      return;
    case kArray:
      ++size.nodes;
      for (const InputValue& item : std::get<kArray>(v.value)) size_of(item, size);
      return;
    case kString:
      ++size.nodes;
      size.bytes += std::get<kString>(v.value).text().size();
      return;
    default:
      // An integer, a boolean or a number counts one node, even a non-finite number that the view
      // gives as null.
      ++size.nodes;
  }
}

}  // namespace

jmespath::Value jmespath_input_view(const InputValue& input) {
  return view_of(input);
}

FormSize jmespath_form_size(const InputValue& input) {
  FormSize size;
  size_of(input, size);
  return size;
}

}  // namespace kestrune::functions::expression

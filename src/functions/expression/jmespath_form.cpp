// JSON values into and out of the JMESPath engine.
#include "functions/expression/jmespath_form.h"

#include "serde/errors.h"

namespace kestrune::functions::expression {

jmespath::Value jmespath_of_json(const serde::Value& v, uint64_t& nodes, uint64_t& bytes) {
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
      return std::isfinite(v.as_f64()) ? jmespath::Value::floating(v.as_f64())
                                       : jmespath::Value::null();
    case serde::Value::Kind::kStr:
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
        if (key.kind() != serde::Value::Kind::kStr) continue;
        bytes += key.as_str().size();
        entries.emplace_back(key.as_str(), jmespath_of_json(item, nodes, bytes));
      }
      return jmespath::Value::object(jmespath::Object::from_entries(std::move(entries)));
    }
  }
  return jmespath::Value::null();
}

}  // namespace kestrune::functions::expression

/*
 * Builds signed integer values and supports object-style insertion, lookup and deep equality on
 * the value tree. insert and find scan the map entries in order and match only text-kind keys.
 */
#include "serde/value.h"

namespace kestrune::serde {

Value Value::i64(int64_t i, uint8_t width) {
  Value v(Kind::kI64);
  v.i_ = i;
  v.width_ = width;
  return v;
}

void Value::insert(std::string key, Value value) {
  for (auto& [k, v] : map_) {
    // Keys of another kind, such as bytes, never match, so a bytes key equal to the text is
    // skipped and a new entry is appended.
    if (k.kind_ == Kind::kStr && k.s_ == key) {
      v = std::move(value);
      return;
    }
  }
  map_.emplace_back(str(std::move(key)), std::move(value));
}

const Value* Value::find(std::string_view key) const {
  for (const auto& [k, v] : map_) {
    if (k.kind_ == Kind::kStr && k.s_ == key) return &v;
  }
  return nullptr;
}

bool operator==(const Value& a, const Value& b) {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case Value::Kind::kNull: return true;
    case Value::Kind::kBool: return a.b_ == b.b_;
    // Only the payload is compared; width_ is ignored, so the same number read at different widths
    // compares equal.
    case Value::Kind::kU64: return a.u_ == b.u_;
    case Value::Kind::kI64: return a.i_ == b.i_;
    case Value::Kind::kF64: return a.f_ == b.f_;
    case Value::Kind::kStr:
    case Value::Kind::kBytes: return a.s_ == b.s_;
    case Value::Kind::kList: return a.list_ == b.list_;
    case Value::Kind::kMap: return a.map_ == b.map_;
  }
  return false;
}

}  // namespace kestrune::serde

// The compact JSON text that every ID hashes: no whitespace, keys in the order
// they are written, strings escaping only '"', '\\' and U+0000..U+001F, floats in
// their shortest round-trip digits with the kit's fixed plain/exponent switch.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrune::serde {

class Value;

class JsonWriter {
 public:
  JsonWriter() { out_.reserve(128); }
  // Writes into `buffer`'s storage (its text is dropped).
  explicit JsonWriter(std::string&& buffer) : out_(std::move(buffer)) { out_.clear(); }

  void null() { out_ += "null"; }
  void boolean(bool b) { out_ += b ? "true" : "false"; }
  void u64(uint64_t u);
  void i64(int64_t i);
  void f64(double f);
  void string(std::string_view s);
  // Punctuation and pre-quoted keys.
  void raw(std::string_view s) { out_ += s; }
  void raw(char c) { out_ += c; }

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

// The float spelling alone ("0.1", "1.0", "1e+16", "1e-6"; null for NaN and infinities).
std::string json_float(double f);

// A dynamic value: maps as objects (keys must be text), bytes as their text.
void write_json(const Value& v, JsonWriter& w);
std::string to_json(const Value& v);

}  // namespace kestrune::serde

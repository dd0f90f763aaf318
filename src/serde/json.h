// The compact JSON text that every ID hashes: no whitespace, keys in the order
// they are written, strings escaping only '"', '\\' and U+0000..U+001F, floats in
// their shortest round-trip digits with the kit's fixed plain/exponent switch.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kestrune::serde {

class Value;

// Copies n < 16 bytes in at most two overlapping moves of a fixed width.
inline void copy_short(char* to, const char* from, unsigned n) {
  if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n >= 2) {
    std::memcpy(to, from, 2);
    std::memcpy(to + n - 2, from + n - 2, 2);
  } else if (n == 1) {
    *to = *from;
  }
}

class JsonWriter {
 public:
  JsonWriter() = default;

  void null() { raw("null"); }
  void boolean(bool b) { raw(b ? std::string_view("true") : std::string_view("false")); }
  void u64(uint64_t u);
  void i64(int64_t i);
  void f64(double f);
  void string(std::string_view s);
  // A key that needs no escaping, with its colon, after a comma unless `first`.
  void key(std::string_view plain, bool first) {
    char* o = room(plain.size() + 4);
    char* start = o;
    if (!first) *o++ = ',';
    *o++ = '"';
    o = put(o, plain);
    *o++ = '"';
    *o++ = ':';
    len_ += static_cast<size_t>(o - start);
  }
  // A text that needs no escaping (a declared name or tag), quoted.
  void plain_string(std::string_view plain) {
    char* o = room(plain.size() + 2);
    char* start = o;
    *o++ = '"';
    o = put(o, plain);
    *o++ = '"';
    len_ += static_cast<size_t>(o - start);
  }
  // Punctuation and pre-quoted keys.
  void raw(std::string_view s) {
    std::memcpy(room(s.size()), s.data(), s.size());
    len_ += s.size();
  }
  void raw(char c) {
    *room(1) = c;
    ++len_;
  }

  std::string_view text() const { return {out_.data(), len_}; }
  void clear() { len_ = 0; }
  size_t capacity() const { return out_.size(); }
  std::string take() {
    out_.resize(len_);
    len_ = 0;
    return std::move(out_);
  }

 private:
  // Space for n more bytes at the end of the text. The storage's whole length is
  // usable: the text is the first len_ bytes, so appends skip std::string's checks.
  char* room(size_t n) {
    if (out_.size() - len_ < n) grow(n);
    return out_.data() + len_;
  }
  void grow(size_t n);
  // Copies a name: up to 32 bytes in two overlapping moves of a fixed width
  // instead of a call.
  static char* put(char* o, std::string_view s) {
    const char* p = s.data();
    size_t n = s.size();
    if (n > 32) {
      std::memcpy(o, p, n);
    } else if (n >= 16) {
      std::memcpy(o, p, 16);
      std::memcpy(o + n - 16, p + n - 16, 16);
    } else {
      copy_short(o, p, static_cast<unsigned>(n));
    }
    return o + n;
  }

  std::string out_;
  size_t len_ = 0;
};

// The thread's kept writer, empty, for the life of a scope (a nested scope gets
// a fresh one): content IDs of long texts do not regrow a buffer on every call.
class KeptJsonWriter {
 public:
  KeptJsonWriter();
  ~KeptJsonWriter();
  KeptJsonWriter(const KeptJsonWriter&) = delete;
  KeptJsonWriter& operator=(const KeptJsonWriter&) = delete;
  JsonWriter& operator*() { return *w_; }

 private:
  JsonWriter own_;
  JsonWriter* w_;
};

// The float spelling alone ("0.1", "1.0", "1e+16", "1e-6"; null for NaN and infinities).
std::string json_float(double f);

namespace detail {
// The same spelling with every digit string found by the general shortest
// search: the reference that the fast path for short decimals is tested against.
std::string json_float_by_to_chars(double f);
}  // namespace detail

// A dynamic value: maps as objects (keys must be text), bytes as their text.
void write_json(const Value& v, JsonWriter& w);
std::string to_json(const Value& v);

}  // namespace kestrune::serde

/*
 * Parses JSON text into a Value tree by recursive descent over one string_view, with a single
 * position advanced by each rule. Whitespace is skipped between tokens. Nesting is bounded by
 * kMaxDepth. Strings are unescaped and then checked as UTF-8. Numbers become unsigned, signed or
 * double values by their spelling. Any failure makes parse_json return nullopt, with no partial
 * result.
 */
#include "serde/json_parse.h"

#include <charconv>
#include <cstdlib>
#include <string>

#include "serde/codec.h"

namespace kestrune::serde {
namespace {

class Parser {
 public:
  Parser(std::string_view text, bool keep_repeated_keys) : s_(text), keep_repeated_keys_(keep_repeated_keys) {}

  // Whitespace is allowed around the one value, but any other trailing text fails: "1 2" stops at
  // '2' and returns false.
  bool document(Value& out) {
    skip_ws();
    if (!value(out, 0)) return false;
    skip_ws();
    return pos_ == s_.size();
  }

 private:
  void skip_ws() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) ++pos_;
  }
  bool eat(char c) {
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // substr clamps at the end of the text, so a cut-off word such as "nul" simply fails to match.
  bool literal(std::string_view word) {
    if (s_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // depth counts open arrays and objects, with 0 at the top. Any character that starts no other
  // rule goes to number, which rejects it.
  bool value(Value& out, int depth) {
    if (depth >= kMaxDepth || pos_ >= s_.size()) return false;
    switch (s_[pos_]) {
      case 'n': out = Value::null(); return literal("null");
      case 't': out = Value::boolean(true); return literal("true");
      case 'f': out = Value::boolean(false); return literal("false");
      case '"': {
        std::string text;
        if (!string(text)) return false;
        out = Value::str(std::move(text));
        return true;
      }
      case '[': return array(out, depth);
      case '{': return object(out, depth);
      default: return number(out);
    }
  }

  // Each item is parsed in place into a newly appended slot. A trailing comma fails because value
  // then meets ']' and number rejects it.
  bool array(Value& out, int depth) {
    ++pos_;
    Value::List items;
    skip_ws();
    if (!eat(']')) {
      do {
        skip_ws();
        if (!value(items.emplace_back(), depth + 1)) return false;
        skip_ws();
      } while (eat(','));
      if (!eat(']')) return false;
    }
    out = Value::list(std::move(items));
    return true;
  }

  bool object(Value& out, int depth) {
    ++pos_;
    out = Value::map();
    skip_ws();
    if (eat('}')) return true;
    do {
      skip_ws();
      std::string key;
      // Keys must be quoted strings; "{,}" or an unquoted key fails here.
      if (pos_ >= s_.size() || s_[pos_] != '"' || !string(key)) return false;
      skip_ws();
      if (!eat(':')) return false;
      skip_ws();
      Value item;
      if (!value(item, depth + 1)) return false;
      // With keep_repeated_keys, every pair is appended in order, repeats included; otherwise the
      // key goes through Value::insert.
      if (keep_repeated_keys_) {
        out.as_map().emplace_back(Value::str(std::move(key)), std::move(item));
      } else {
        out.insert(std::move(key), std::move(item));
      }
      skip_ws();
    } while (eat(','));
    return eat('}');
  }

  // Accepts either letter case and fails when fewer than four characters remain.
  bool hex4(uint32_t& out) {
    if (pos_ + 4 > s_.size()) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      char c = s_[pos_++];
      out <<= 4;
      if (c >= '0' && c <= '9') out |= c - '0';
      else if (c >= 'a' && c <= 'f') out |= c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') out |= c - 'A' + 10;
      else return false;
    }
    return true;
  }

  // Encodes one code point in one to four bytes; for example, 0xE9 becomes 0xC3 0xA9.
  static void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  bool escape(std::string& out) {
    if (pos_ >= s_.size()) return false;
    char c = s_[pos_++];
    switch (c) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': {
        uint32_t cp;
        if (!hex4(cp)) return false;
        if (cp >= 0xD800 && cp <= 0xDBFF) {  // a surrogate pair spells one character
          uint32_t low;
          if (!literal("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
          return false;
        }
        append_utf8(out, cp);
        return true;
      }
      default: return false;
    }
  }

  // Unescaped runs are copied in one append each, up to the next escape or the closing quote. Raw
  // bytes below 0x20 and a missing closing quote fail. Raw UTF-8 is not checked until the whole
  // decoded text is finished.
  bool string(std::string& out) {
    ++pos_;
    size_t run = pos_;
    while (pos_ < s_.size()) {
      auto c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        out.append(s_.data() + run, pos_ - run);
        ++pos_;
        return is_valid_utf8(out);
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        out.append(s_.data() + run, pos_ - run);
        ++pos_;
        if (!escape(out)) return false;
        run = pos_;
        continue;
      }
      ++pos_;
    }
    return false;
  }

  bool number(Value& out) {
    size_t start = pos_;
    bool negative = eat('-');
    if (pos_ >= s_.size()) return false;
    // A leading '0' takes no more digits, so "01" parses as 0 and then fails at '1' in the caller.
    if (s_[pos_] == '0') {
      ++pos_;
    } else if (s_[pos_] >= '1' && s_[pos_] <= '9') {
      while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    } else {
      return false;
    }
    bool integral = true;
    if (eat('.')) {
      integral = false;
      if (!digits()) return false;
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      integral = false;
      ++pos_;
      if (!eat('+')) eat('-');
      if (!digits()) return false;
    }
    std::string_view text = s_.substr(start, pos_ - start);
    // A plain integer goes to int64 if negative and to uint64 otherwise. One that overflows either
    // type, such as 18446744073709551616, fails in from_chars and falls through to a double. "-0"
    // becomes integer 0.
    if (integral) {
      if (negative) {
        int64_t i;
        if (std::from_chars(text.data(), text.data() + text.size(), i).ec == std::errc()) {
          out = Value::integer(i);
          return true;
        }
      } else {
        uint64_t u;
        if (std::from_chars(text.data(), text.data() + text.size(), u).ec == std::errc()) {
          out = Value::u64(u);
          return true;
        }
      }
    }
    // strtod needs a NUL-terminated string, which the view into the larger text is not.
    std::string copy(text);
    out = Value::f64(std::strtod(copy.c_str(), nullptr));
    return true;
  }

  bool digits() {
    size_t start = pos_;
    while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    // Requires at least one digit, so "1." and "1e" both fail.
    return pos_ > start;
  }

  std::string_view s_;
  size_t pos_ = 0;
  bool keep_repeated_keys_;
};

}  // namespace

std::optional<Value> parse_json(std::string_view text, bool keep_repeated_keys) {
  Value out;
  if (!Parser(text, keep_repeated_keys).document(out)) return std::nullopt;
  return out;
}

}  // namespace kestrune::serde

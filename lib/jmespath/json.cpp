// A small recursive-descent JSON reader with a nesting bound, and the writer.
#include "jmespath/json.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "jmespath/error.h"

namespace jmespath {
namespace {

// Literal documents nest at most this deep; deeper input is rejected, not recursed into.
constexpr int kMaxJsonDepth = 256;

// Encodes a code point in 1 to 4 bytes: 0xE9 gives 0xC3 0xA9.
void append_utf8(std::string& out, uint32_t cp) {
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

// Reads one JSON value with i_ as the cursor; base_ is added to every error position so that
// positions refer to the enclosing text.
class Reader {
 public:
  Reader(std::string_view text, size_t base) : text_(text), base_(base) {}

  // Only whitespace may follow the value; anything else fails at its position.
  Value document() {
    Value v = value(0);
    skip_ws();
    if (i_ != text_.size()) fail();
    return v;
  }

 private:
  [[noreturn]] void fail() {
    throw_parse_error(ErrorCode::Syntax, reason::invalid_literal(), base_ + i_);
  }

  void skip_ws() {
    while (i_ < text_.size() &&
           (text_[i_] == ' ' || text_[i_] == '\t' || text_[i_] == '\n' || text_[i_] == '\r')) {
      ++i_;
    }
  }

  // substr clamps at the end of text, so a word cut short by the end does not match.
  bool take(std::string_view word) {
    if (text_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }

  Value value(int depth) {
    // The root is depth 0; a value at depth 257 throws TooDeep before any deeper call is made.
    if (depth > kMaxJsonDepth) {
      throw_parse_error(ErrorCode::TooDeep, reason::expression_too_deep(), base_ + i_);
    }
    skip_ws();
    if (i_ >= text_.size()) fail();
    char c = text_[i_];
    if (c == '{') return object(depth);
    if (c == '[') return array(depth);
    if (c == '"') return Value::string(read_json_string(text_, i_, base_));
    if (c == '-' || (c >= '0' && c <= '9')) return number();
    if (take("true")) return Value::boolean(true);
    if (take("false")) return Value::boolean(false);
    if (take("null")) return Value();
    // fail never returns, so no value is needed after it.
    fail();
  }

  Value array(int depth) {
    // Skips the '['; an empty array returns without calling value.
    ++i_;
    Array items;
    skip_ws();
    if (i_ < text_.size() && text_[i_] == ']') {
      ++i_;
      return Value::array(std::move(items));
    }
    for (;;) {
      // Elements sit one level deeper. A trailing comma leads into value, which then fails on ']'.
      items.push_back(value(depth + 1));
      skip_ws();
      if (i_ < text_.size() && text_[i_] == ',') {
        ++i_;
      } else if (i_ < text_.size() && text_[i_] == ']') {
        ++i_;
        return Value::array(std::move(items));
      } else {
        fail();
      }
    }
  }

  Value object(int depth) {
    ++i_;
    // Sorted once at the end: inserting keys one by one in descending order
    // would be quadratic.
    std::vector<Object::Entry> entries;
    skip_ws();
    if (i_ < text_.size() && text_[i_] == '}') {
      ++i_;
      return Value::object(Object());
    }
    for (;;) {
      skip_ws();
      // Keys must be strings.
      if (i_ >= text_.size() || text_[i_] != '"') fail();
      std::string key = read_json_string(text_, i_, base_);
      skip_ws();
      if (i_ >= text_.size() || text_[i_] != ':') fail();
      ++i_;
      Value item = value(depth + 1);
      // Duplicate keys are passed through to from_entries unchanged.
      entries.emplace_back(std::move(key), std::move(item));
      skip_ws();
      if (i_ < text_.size() && text_[i_] == ',') {
        ++i_;
      } else if (i_ < text_.size() && text_[i_] == '}') {
        ++i_;
        return Value::object(Object::from_entries(std::move(entries)));
      } else {
        fail();
      }
    }
  }

  size_t digits() {
    size_t start = i_;
    while (i_ < text_.size() && text_[i_] >= '0' && text_[i_] <= '9') ++i_;
    return i_ - start;
  }

  Value number() {
    size_t start = i_;
    bool negative = text_[i_] == '-';
    if (negative) ++i_;
    size_t int_start = i_;
    size_t n = digits();
    // A leading zero followed by more digits, as in "012", fails, with the error position placed
    // just after the zero.
    if (n > 1 && text_[int_start] == '0') i_ = int_start + 1;
    if (n == 0 || (n > 1 && text_[int_start] == '0')) fail();
    bool integral = true;
    if (i_ < text_.size() && text_[i_] == '.') {
      ++i_;
      if (digits() == 0) fail();
      integral = false;
    }
    if (i_ < text_.size() && (text_[i_] == 'e' || text_[i_] == 'E')) {
      ++i_;
      if (i_ < text_.size() && (text_[i_] == '+' || text_[i_] == '-')) ++i_;
      if (digits() == 0) fail();
      integral = false;
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + i_;
    // Integers with no dot or exponent become unsigned when non-negative and signed when negative
    // ("-0" gives signed 0). Those past 64 bits, such as 99999999999999999999, fall through to
    // double.
    if (integral && !negative) {
      uint64_t u = 0;
      if (std::from_chars(first, last, u).ec == std::errc()) return Value::unsigned_integer(u);
    } else if (integral) {
      int64_t s = 0;
      if (std::from_chars(first, last, s).ec == std::errc()) return Value::integer(s);
    }
    double d = 0;
    auto r = std::from_chars(first, last, d);
    // Out-of-range magnitudes saturate instead of failing the literal.
    if (r.ec == std::errc::result_out_of_range)
      d = std::strtod(std::string(first, last).c_str(), nullptr);
    return Value::floating(d);
  }

  std::string_view text_;
  size_t base_;
  size_t i_ = 0;
};

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Needs exactly four hex digits; errors point at the first of them.
uint32_t read_hex4(std::string_view text, size_t& i, size_t base) {
  if (i + 4 > text.size()) throw_parse_error(ErrorCode::Syntax, reason::invalid_escape(), base + i);
  uint32_t cp = 0;
  for (int k = 0; k < 4; ++k) {
    int h = hex_digit(text[i + k]);
    if (h < 0) throw_parse_error(ErrorCode::Syntax, reason::invalid_escape(), base + i);
    cp = cp * 16 + static_cast<uint32_t>(h);
  }
  i += 4;
  return cp;
}

// Reads the code point of a \u escape whose "\u" is already consumed, joining surrogate pairs.
uint32_t read_unicode_escape(std::string_view text, size_t& i, size_t base) {
  // `at` is the escape's backslash, where every error is reported.
  size_t at = i - 2;
  uint32_t cp = read_hex4(text, i, base);
  if (cp >= 0xDC00 && cp <= 0xDFFF)
    throw_parse_error(ErrorCode::Syntax, reason::invalid_escape(), base + at);
  if (cp < 0xD800 || cp > 0xDBFF) return cp;
  if (text.substr(i, 2) != "\\u")
    throw_parse_error(ErrorCode::Syntax, reason::invalid_escape(), base + at);
  i += 2;
  uint32_t low = read_hex4(text, i, base);
  if (low < 0xDC00 || low > 0xDFFF)
    throw_parse_error(ErrorCode::Syntax, reason::invalid_escape(), base + at);
  return 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
}

// Returns 0 for any letter without a short form, and read_json_string treats that as an invalid
// escape.
char simple_escape(char c) {
  switch (c) {
    case '"':
      return '"';
    case '\\':
      return '\\';
    case '/':
      return '/';
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return 0;
  }
}

void append_escaped(std::string& out, const std::string& s) {
  out += '"';
  // Bytes at 0x80 and above are copied unchanged, and '/' is not escaped.
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (c < 0x20) {
          static const char* hex = "0123456789abcdef";
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

void write(std::string& out, const Value& v, int depth) {
  // The bound is 1024 levels. It is raised as a runtime error at position 0 because no expression
  // text is at hand here.
  if (depth > kMaxJsonDepth * 4)
    throw_runtime_error(ErrorCode::TooDeep, reason::value_too_deep(), 0);
  // A shared part is written as often as it occurs: the text is charged as it grows.
  SearchMeter::charge(1);
  switch (v.kind()) {
    case Value::Kind::Null:
      out += "null";
      return;
    case Value::Kind::Boolean:
      out += v.as_bool() ? "true" : "false";
      return;
    case Value::Kind::String:
      // A long string costs one extra unit per 8 bytes.
      SearchMeter::charge(v.as_string().size() / 8);
      append_escaped(out, v.as_string());
      return;
    case Value::Kind::Expref:
      // An expression reference has no JSON form and is written as null.
      out += "null";
      return;
    case Value::Kind::Array: {
      out += '[';
      bool first = true;
      for (const Value& item : v.as_array()) {
        if (!first) out += ',';
        first = false;
        write(out, item, depth + 1);
      }
      out += ']';
      return;
    }
    case Value::Kind::Object: {
      out += '{';
      bool first = true;
      for (const auto& [key, item] : v.as_object()) {
        if (!first) out += ',';
        first = false;
        append_escaped(out, key);
        out += ':';
        write(out, item, depth + 1);
      }
      out += '}';
      return;
    }
    default:
      // The three number kinds are handled by append_number.
      append_number(out, v);
  }
}

}  // namespace

// On entry i is at the opening quote; on return it is past the closing one. Raw control bytes are
// rejected, and a backslash as the last byte reports the string as unterminated at its opening
// quote.
std::string read_json_string(std::string_view text, size_t& i, size_t base) {
  size_t open = i++;
  std::string out;
  while (i < text.size()) {
    char c = text[i];
    if (c == '"') {
      ++i;
      return out;
    }
    if (static_cast<unsigned char>(c) < 0x20)
      throw_parse_error(ErrorCode::Syntax, reason::invalid_escape(), base + i);
    if (c != '\\') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) break;
    char e = text[i + 1];
    i += 2;
    if (e == 'u') {
      append_utf8(out, read_unicode_escape(text, i, base));
    } else if (char s = simple_escape(e)) {
      out += s;
    } else {
      throw_parse_error(ErrorCode::Syntax, reason::invalid_escape(), base + i - 2);
    }
  }
  throw_parse_error(ErrorCode::Syntax, reason::unterminated("string"), base + open);
}

// base is added to every error position.
Value parse_json(std::string_view text, size_t base) {
  return Reader(text, base).document();
}

void append_number(std::string& out, const Value& number) {
  char buf[32];
  switch (number.kind()) {
    case Value::Kind::Unsigned:
      // Integers are written exactly, in decimal.
      out.append(buf, std::to_chars(buf, buf + sizeof buf, number.as_unsigned()).ptr);
      return;
    case Value::Kind::Signed:
      out.append(buf, std::to_chars(buf, buf + sizeof buf, number.as_signed()).ptr);
      return;
    default:
      break;
  }
  double d = number.as_float();
  // Infinity and NaN have no JSON form and become null.
  if (!std::isfinite(d)) {
    out += "null";
    return;
  }
  // Like Python's repr: positional for exponents -4..15, scientific beyond.
  char* end = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific).ptr;
  std::string_view sci(buf, end - buf);
  // The scientific text serves only to read the exponent. 1.5 gives "1.5e+00", exponent 0, so the
  // fixed form "1.5" is written; 1e20 gives "1e+20" and 1e-5 gives "1e-05", and both stay
  // scientific.
  size_t e = sci.find('e') + 1;
  int exponent = 0;
  // from_chars rejects a leading '+', so it is skipped.
  std::from_chars(sci.data() + e + (sci[e] == '+'), end, exponent);
  if (exponent < -4 || exponent >= 16) {
    out += sci;
    return;
  }
  std::string_view fixed(
      buf, std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed).ptr - buf);
  out += fixed;
  // Whole values gain ".0", so 3.0 is written as "3.0" and not "3".
  if (fixed.find('.') == std::string_view::npos) out += ".0";
}

// Writing starts at depth 0 and charges the search meter as it goes.
std::string to_json(const Value& value) {
  std::string out;
  write(out, value, 0);
  return out;
}

}  // namespace jmespath

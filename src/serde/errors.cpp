/*
 * Builds the texts of reading errors: short descriptions of a found value, and the complete
 * messages that embed them. Found strings go through debug_quote, which walks the UTF-8 code
 * points with utf8proc and escapes controls, invisible characters and combining marks. Found
 * floats go through display_float, which takes std::to_chars's shortest scientific digits and
 * spells them again in plain notation. The errors helpers only join fixed wording with their
 * arguments, and extra_elements reuses invalid_length so that both share one form.
 */
#include "serde/errors.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include <utf8proc.h>

#include "serde/value.h"

namespace kestrune::serde {
namespace {

// Shortest digits and decimal exponent of a finite, non-zero magnitude.
struct Digits {
  // Trailing zeros are trimmed, but never below one digit.
  std::string digits;  // d1 d2 ... dn, no trailing zeros
  // The power of ten of the first digit: 1.5 gives "15" with exponent 0, and 0.025 gives "25" with
  // exponent -2.
  int exponent;        // of d1
};

// to_chars without a precision yields the shortest digits that read back as the same double. The
// scientific text is split at 'e' and the point is dropped. The exponent's digits are parsed past
// their sign, and the sign is applied afterwards. For example, 1e20 is "1e+20", which gives "1"
// and 20.
Digits shortest_digits(double magnitude) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
  std::string_view text(buf, end - buf);
  size_t e = text.find('e');
  Digits d;
  for (char c : text.substr(0, e)) {
    if (c != '.') d.digits.push_back(c);
  }
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  std::from_chars(text.data() + e + 2, text.data() + text.size(), d.exponent);  // after the sign
  if (text[e + 1] == '-') d.exponent = -d.exponent;
  return d;
}

bool needs_debug_escape(int32_t cp) {
  switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_ME:
      return true;
    case UTF8PROC_CATEGORY_ZS:
      return cp != ' ';
    default:
      return false;
  }
}

// A string as a quoted, escaped literal, the way error texts quote found strings.
std::string debug_quote(std::string_view s) {
  std::string out = "\"";
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(s.size());
  while (left > 0) {
    utf8proc_int32_t cp;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) {  // not UTF-8: shown byte by byte
      cp = 0xFFFD;
      n = 1;
    }
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case 0: out += "\\0"; break;
      default:
        if (needs_debug_escape(cp)) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
          out += buf;
        } else {
          out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
        }
    }
    // n is at least 1 here, so p and left move together and the loop always ends.
    p += n;
    left -= n;
  }
  out += '"';
  return out;
}

}  // namespace

// Valid sequences are copied byte for byte. Where utf8proc_iterate fails, the UTF-8 form of U+FFFD
// is written and exactly one byte is skipped, so a broken sequence of several bytes can yield one
// replacement per byte.
std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(bytes.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(bytes.size());
  while (left > 0) {
    utf8proc_int32_t cp;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) {
      out += "\xEF\xBF\xBD";
      n = 1;
    } else {
      out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
    }
    p += n;
    left -= n;
  }
  return out;
}

// Never uses an exponent form. 1e20 has digits "1" and exponent 20, so the last branch appends 20
// zeros and ".0". 1.5 has exponent 0, which is below n-1 = 1, so it splits as "1" "." "5". 1e-7
// has exponent -7, giving "0." plus six zeros plus "1".
std::string display_float(double f) {
  if (std::isnan(f)) return "NaN";
  if (std::isinf(f)) return f < 0 ? "-inf" : "inf";
  // The sign comes from signbit, so negative zero is written as "-0.0".
  std::string out = std::signbit(f) ? "-" : "";
  if (f == 0) return out + "0.0";
  Digits d = shortest_digits(std::fabs(f));
  int n = static_cast<int>(d.digits.size());
  if (d.exponent < 0) {
    out += "0.";
    out.append(static_cast<size_t>(-d.exponent - 1), '0');
    out += d.digits;
  } else if (d.exponent < n - 1) {
    out += d.digits.substr(0, d.exponent + 1) + "." + d.digits.substr(d.exponent + 1);
  } else {
    out += d.digits;
    out.append(static_cast<size_t>(d.exponent - n + 1), '0');
    out += ".0";
  }
  return out;
}

namespace found {

// Values are embedded in backticks. Strings are the exception: they get debug_quote's double
// quotes and escapes instead.
std::string boolean(bool b) { return b ? "boolean `true`" : "boolean `false`"; }
std::string unsigned_int(uint64_t u) { return "integer `" + std::to_string(u) + "`"; }
std::string signed_int(int64_t i) { return "integer `" + std::to_string(i) + "`"; }
std::string floating(double f) { return "floating point `" + display_float(f) + "`"; }
std::string character(std::string_view c) { return "character `" + std::string(c) + "`"; }
std::string string(std::string_view s) { return "string " + debug_quote(s); }

// Scalars are described together with their value. Null, bytes, lists and maps get fixed words
// with no content. The final return is reached only by a kind outside the listed enumerators.
std::string of(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::kNull: return std::string(kUnit);
    case Value::Kind::kBool: return boolean(v.as_bool());
    case Value::Kind::kU64: return unsigned_int(v.as_u64());
    case Value::Kind::kI64: return signed_int(v.as_i64());
    case Value::Kind::kF64: return floating(v.as_f64());
    case Value::Kind::kStr: return string(v.as_str());
    case Value::Kind::kBytes: return std::string(kBytes);
    case Value::Kind::kList: return std::string(kSequence);
    case Value::Kind::kMap: return std::string(kMap);
  }
  return {};
}

}  // namespace found

namespace errors {

std::string invalid_type(std::string_view found, std::string_view expected) {
  return "invalid type: " + std::string(found) + ", expected " + std::string(expected);
}
std::string invalid_value(std::string_view found, std::string_view expected) {
  return "invalid value: " + std::string(found) + ", expected " + std::string(expected);
}
std::string invalid_length(size_t n, std::string_view expected) {
  return "invalid length " + std::to_string(n) + ", expected " + std::string(expected);
}
std::string missing_field(std::string_view name) { return "missing field `" + std::string(name) + "`"; }
std::string duplicate_field(std::string_view name) {
  return "duplicate field `" + std::string(name) + "`";
}

// The separators follow the count. None gives "there are no variants". One gives "expected `a`".
// Two are joined by " or ". Three or more get "one of " and commas, e.g. "expected one of `user`,
// `assistant`, `tool`".
std::string unknown_variant(std::string_view value, std::span<const std::string_view> variants) {
  std::string out = "unknown variant `";
  out.append(value).append("`, ");
  if (variants.empty()) return out.append("there are no variants");
  out.append("expected ");
  if (variants.size() > 2) out.append("one of ");
  for (size_t i = 0; i < variants.size(); ++i) {
    if (i > 0) out.append(variants.size() == 2 ? " or " : ", ");
    out.append("`").append(variants[i]).append("`");
  }
  return out;
}

std::string no_variant_matched(std::string_view union_name) {
  return "data did not match any variant of untagged enum " + std::string(union_name);
}
std::string dict_keys_must_be_str() { return "dict keys must have type str"; }
// type is not read when is_none is true, so an empty type still yields the 'None' form.
std::string not_an_instance(std::string_view type, std::string_view target, bool is_none) {
  if (is_none) return "unexpected type: 'None' is not an instance of '" + std::string(target) + "'";
  return "unexpected type: '" + std::string(type) + "' object is not an instance of '" +
         std::string(target) + "'";
}
std::string unsupported_type(std::string_view type) { return "unsupported type " + std::string(type); }
std::string sequence_length(size_t expected, size_t got) {
  return "expected sequence of length " + std::to_string(expected) + ", got " + std::to_string(got);
}
std::string enum_str_or_dict() { return "expected either a str or dict for enum"; }
std::string enum_one_key() { return "expected tagged enum dict to have exactly 1 key"; }
std::string char_length() { return "expected a str of length 1 for char"; }
// A missing message is replaced by a fixed placeholder. The qualified name always comes first,
// followed by ": ".
std::string python_exception(std::string_view type_qualname, std::optional<std::string_view> message) {
  return std::string(type_qualname) + ": " +
         (message ? std::string(*message) : std::string("<exception str() failed>"));
}
std::string recursion_limit() { return "recursion limit exceeded"; }
std::string decimal_conversion() { return "Error while converting to Decimal"; }
// The count phrase is singular only for exactly one. (3, 1) gives "invalid length 3, expected 1
// element in sequence", while (3, 2) ends in "2 elements in sequence".
std::string extra_elements(size_t total, size_t expected) {
  return invalid_length(total, std::to_string(expected) +
                                   (expected == 1 ? " element in sequence" : " elements in sequence"));
}

}  // namespace errors
}  // namespace kestrune::serde

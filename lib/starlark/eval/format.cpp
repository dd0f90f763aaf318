// Number and string formatting: float printing as str() shows it, the `%`
// interpolation operator and str.format.
#include "starlark/eval/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "starlark/eval/bulk.h"
#include "starlark/eval/ops.h"
#include "starlark/eval/strings.h"

namespace starlark {

// Shortest round-trip digits laid out like %g with precision 6 for the
// choice of notation: exponent form when exp < -4 or exp >= 6... except that
// the full digit string is kept.
std::string format_float_g(double f, bool upper) {
  // NaN has no sign in the output; infinities always carry an explicit sign, upper-cased for the G
  // form.
  if (std::isnan(f)) return upper ? "NAN" : "nan";
  if (std::isinf(f)) return f > 0 ? (upper ? "+INF" : "+inf") : (upper ? "-INF" : "-inf");
  char buf[64];
  // std::to_chars in scientific form with no precision writes the shortest digits that read back
  // to the same double.
  auto res = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  // sci = [-]d[.ddd]e[+-]XX
  bool neg = sci[0] == '-';
  // The sign is removed so the digit and exponent parsing below sees only "d[.ddd]e±XX".
  if (neg) sci.erase(0, 1);
  size_t e = sci.find('e');
  std::string digits;
  for (size_t i = 0; i < e; i++)
    if (sci[i] != '.') digits.push_back(sci[i]);
  int exp = std::stoi(sci.substr(e + 1));
  std::string out = neg ? "-" : "";
  // For example, 1234567.0 gives digits "1234567" and exp 6, so the output is "1.234567e+06".
  // Likewise 1e-05 has exp -5 and stays in exponent form.
  if (exp < -4 || exp >= 6) {
    out += digits[0];
    if (digits.size() > 1) out += "." + digits.substr(1);
    char eb[16];
    // %02d pads the exponent to at least two digits, as printf does.
    std::snprintf(eb, sizeof eb, "%c%c%02d", upper ? 'E' : 'e', exp < 0 ? '-' : '+', std::abs(exp));
    out += eb;
    return out;
  }
  if (exp < 0) {
    // For example, 0.00012 gives digits "12" and exp -4, so the output is "0." + "000" + "12".
    out += "0." + std::string(-exp - 1, '0') + digits;
  } else if (static_cast<int>(digits.size()) <= exp + 1) {
    // All the digits lie left of the point, so zeros fill to the exponent. For example, 100.0
    // gives digits "1" and exp 2, so the output is "100".
    out += digits + std::string(exp + 1 - digits.size(), '0');
  } else {
    // For example, 12.5 gives digits "125" and exp 1, so the output is "12.5".
    out += digits.substr(0, exp + 1) + "." + digits.substr(exp + 1);
  }
  return out;
}

std::string format_float(double f) {
  std::string s = format_float_g(f, false);
  // This adds ".0" only when there is no point, no exponent and no inf or nan. So 100.0 gives
  // "100.0", while 1e+20, "+inf" and "nan" stay as they are.
  if (s.find_first_of(".e") == std::string::npos && s.find("inf") == std::string::npos &&
      s != "nan")
    s += ".0";
  return s;
}

static std::string printf_float(char verb, double f) {
  // Non-finite values reuse the g text, such as "+inf", in upper case for E and F, rather than
  // printf's own spelling.
  if (!std::isfinite(f)) return format_float_g(f, verb == 'E' || verb == 'F');
  char fmt[4] = {'%', verb == 'F' ? 'f' : verb, 0};
  // The first call measures the length. The second writes into a string of exactly that size, and
  // n + 1 counts the terminator that the string's buffer has room for.
  int n = std::snprintf(nullptr, 0, fmt, f);
  std::string out(n, '\0');
  std::snprintf(out.data(), n + 1, fmt, f);
  return out;
}

// Appends one converted operand to out. %s writes a string's raw bytes and any other value's repr,
// while %r always writes the repr.
static void format_one(Heap& h, std::string& out, char verb, Value x) {
  switch (verb) {
    case 's':
      if (x.tag == Tag::String)
        append_bytes(out, sv(x));
      else
        repr_into(out, x);
      return;
    case 'r':
      repr_into(out, x);
      return;
    case 'd':
    case 'i':
    case 'o':
    case 'x':
    case 'X': {
      Value n = x;
      // Only %d and %i take a float, as Python's do; %o %x %X want an int.
      if (x.tag == Tag::Float && (verb == 'd' || verb == 'i')) {
        if (!std::isfinite(x.f)) fail(err::float_to_int(format_float(x.f)));
        n = int_from_double(h, x.f);
      } else if (!x.is_int()) {
        fail(err::format_requires(verb, "integer", type_name(x)));
      }
      if (verb == 'd' || verb == 'i') {
        out += int_to_string(n);
        return;
      }
      // %o and %x use bases 8 and 16, and %X upper-cases every character of the result.
      std::string s = int_to_string(n, verb == 'o' ? 8 : 16);
      if (verb == 'X')
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      out += s;
      return;
    }
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G': {
      double f;
      // Ints are converted to double, so %f and its kin accept both ints and floats.
      if (x.tag == Tag::Float)
        f = x.f;
      else if (x.is_int())
        f = int_to_double(x);
      else
        fail(err::format_requires(verb, "float", type_name(x)));
      out += (verb == 'g' || verb == 'G') ? format_float_g(f, verb == 'G') : printf_float(verb, f);
      return;
    }
    default: {
      // An unknown ASCII verb is reported with its percent sign, e.g. "%q".
      fail(err::unknown_conversion(std::string("%") + verb));
    }
  }
}

// Whether x's repr is ASCII whatever its value: None, a bool or a number.
static bool ascii_repr(Value x) {
  return x.tag == Tag::None || x.tag == Tag::Bool || x.is_int() || x.tag == Tag::Float;
}

// Walks fmt byte by byte and takes operands in order from the tuple, or treats a non-tuple args as
// the single operand. Alongside the bytes it keeps a code-point count. The count is stored on the
// result only if every piece's count was known.
Value percent_format(Heap& h, std::string_view fmt, Value args) {
  std::string out;
  // The count of out, kept while every piece's is known.
  size_t cps = 0;
  bool counted = true;
  const std::vector<Value>* tuple = args.tag == Tag::Tuple ? &as_tuple(args)->items : nullptr;
  size_t next = 0;
  for (size_t i = 0; i < fmt.size(); i++) {
    // Every 4096 bytes of format text, this charges 256 units of work and calls make_room on out.
    if (i % 4096 == 0) {
      h.work(256);
      make_room(out, 4096);
    }
    char c = fmt[i];
    if (c != '%') {
      out.push_back(c);
      // A byte adds to the count unless is_continuation marks it as continuing an earlier one.
      cps += !is_continuation(c);
      continue;
    }
    // A '%' as the last byte has no verb and is an error.
    if (++i == fmt.size()) fail(err::incomplete_format());
    char verb = fmt[i];
    if (verb == '%') {
      out.push_back('%');
      cps++;
      continue;
    }
    Value x;
    if (tuple) {
      if (next >= tuple->size()) fail(err::format_not_enough());
      x = (*tuple)[next++];
    } else {
      // A non-tuple args serves exactly one directive; a second one fails as not enough.
      if (next++ > 0) fail(err::format_not_enough());
      x = args;
    }
    // An unknown verb is named whole, not by its first byte.
    if (static_cast<unsigned char>(verb) >= 0x80) {
      std::string whole(1, '%');
      fail(err::unknown_conversion(whole.append(fmt.substr(i, cp_next(fmt, i) - i))));
    }
    h.work(1);
    size_t at = out.size();
    format_one(h, out, verb, x);
    if (!counted) continue;
    if (verb == 's' && x.tag == Tag::String) {
      int64_t n = known_cp_count(as_str(x));
      // A negative known_cp_count means the string's count is unknown, so counting stops for the
      // whole result.
      counted = n >= 0;
      cps += static_cast<size_t>(std::max<int64_t>(n, 0));
    } else if ((verb == 's' || verb == 'r') && !ascii_repr(x)) {
      // Counting a repr takes a scan of its own: the result is counted when needed.
      counted = false;
    } else {
      // Numbers and ASCII reprs add one code point per byte.
      cps += out.size() - at;  // a number, in ASCII
    }
  }
  // Leftover tuple items are an error, and so is a non-tuple operand that no directive used. For
  // example, "abc" % 1 fails, while "abc" % () succeeds.
  if (tuple ? next < tuple->size() : next == 0) fail(err::format_too_many());
  Value v = h.str(std::move(out));
  if (counted) as_str(v)->cps_ = static_cast<int64_t>(cps);
  return v;
}

static bool all_digits(std::string_view s) {
  // Returns false for an empty name, so "{}" is left to the automatic-numbering branch.
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// The keyword arguments of a format call, found by name; many are indexed.
class NamedArgs {
 public:
  // Keeps a reference to named, so a NamedArgs must not outlive that vector. A hash index is built
  // only for more than 8 keyword arguments.
  explicit NamedArgs(const std::vector<std::pair<Value, Value>>& named) : named_(named) {
    if (named.size() > 8)
      for (auto& [k, v] : named) index_.emplace(sv(k), v);
  }
  // Returns a pointer into the index or into named_, or null when the name is absent.
  const Value* find(std::string_view name) const {
    if (!index_.empty()) {
      auto it = index_.find(name);
      return it == index_.end() ? nullptr : &it->second;
    }
    for (auto& [k, v] : named_)
      if (sv(k) == name) return &v;
    return nullptr;
  }

 private:
  const std::vector<std::pair<Value, Value>>& named_;
  std::unordered_map<std::string_view, Value> index_;
};

// Resolves one field name. An empty name takes the next automatic index, all digits select a
// position, and anything else is looked up as a keyword. Mixing the two numbering styles fails in
// either order: "{0} {}" reports a switch from manual to automatic, and "{} {0}" the reverse.
static Value format_field(std::string_view name, int64_t& auto_index, bool& manual,
                          const std::vector<Value>& pos, const NamedArgs& named) {
  if (name.empty()) {
    if (manual) fail(err::format_switch(false));
    auto_index++;
    // auto_index is incremented before this check, so it counts fields from 1; "{} {}" reads
    // pos[0] and then pos[1].
    if (static_cast<size_t>(auto_index) > pos.size()) fail(err::format_index());
    return pos[auto_index - 1];
  }
  if (all_digits(name)) {
    if (auto_index > 0) fail(err::format_switch(true));
    manual = true;
    // Leading zeros do not count: "{007}" is field 7.
    size_t lead = name.find_first_not_of('0');
    std::string_view digits = lead == std::string_view::npos ? "0" : name.substr(lead);
    // An index with more than 18 digits fails before std::stoull runs, so the conversion stays in
    // range.
    if (digits.size() > 18) fail(err::format_index());
    size_t i = std::stoull(std::string(digits));
    if (i >= pos.size()) fail(err::format_index());
    return pos[i];
  }
  // Field names containing '.' or '[' are rejected before the keyword lookup.
  if (name.find_first_of(".[") != std::string_view::npos) fail(err::format_field_syntax(name));
  if (const Value* v = named.find(name)) return *v;
  fail(err::format_keyword(name));
}

// Copies text through, turning "{{" into "{" and "}}" into "}". Each field runs up to the next
// '}', and an optional !r or !s conversion follows the name. A lone '}' fails, and so does a '{'
// with no close or a '{' inside a field.
Value str_format(Heap& h, std::string_view fmt, const std::vector<Value>& pos,
                 const std::vector<std::pair<Value, Value>>& named) {
  std::string out;
  int64_t auto_index = 0;
  bool manual = false;
  NamedArgs by_name(named);
  for (size_t i = 0; i < fmt.size(); i++) {
    if (i % 4096 == 0) {
      h.work(256);
      make_room(out, 4096);
    }
    char c = fmt[i];
    if (c == '}') {
      if (i + 1 < fmt.size() && fmt[i + 1] == '}') {
        out.push_back('}');
        i++;
        continue;
      }
      fail(err::format_single_brace());
    }
    if (c != '{') {
      out.push_back(c);
      continue;
    }
    if (i + 1 < fmt.size() && fmt[i + 1] == '{') {
      out.push_back('{');
      i++;
      continue;
    }
    size_t close = fmt.find('}', i);
    if (close == std::string_view::npos) fail(err::format_unmatched());
    std::string_view field = fmt.substr(i + 1, close - i - 1);
    if (field.find('{') != std::string_view::npos) fail(err::format_unmatched());
    char conv = 's';
    size_t bang = field.find('!');
    size_t colon = field.find(':');
    // A ':' before any '!' means format options, e.g. "{0:>5}" reports ":>5".
    if (colon != std::string_view::npos && (bang == std::string_view::npos || colon < bang))
      fail(err::format_options(field.substr(colon)));
    if (bang != std::string_view::npos) {
      std::string_view c2 = field.substr(bang + 1);
      if (c2 == "r")
        conv = 'r';
      else if (c2 == "s")
        conv = 's';
      else if (c2.size() > 1 && c2.find(':') == 1)
        fail(err::format_options(c2.substr(1)));
      else
        fail(err::unknown_conversion("!" + std::string(c2)));
      field = field.substr(0, bang);
    }
    h.work(1);
    Value x = format_field(field, auto_index, manual, pos, by_name);
    // Only a string under !s is appended raw; every other value is written as its repr.
    if (conv == 'r' || x.tag != Tag::String)
      repr_into(out, x);
    else
      append_bytes(out, sv(x));
    // Jumps to the closing brace, which the loop's increment then steps past.
    i = close;
  }
  return h.str(std::move(out));
}

}  // namespace starlark

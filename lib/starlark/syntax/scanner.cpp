// The scanner. Source text is checked for valid UTF-8 up front, so every later
// step may decode it without further checks. Columns count code points.
#include "starlark/syntax/scanner.h"

#include <utf8proc.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include "starlark/syntax/errors.h"

namespace starlark::syntax {
namespace {

// Offset of the first byte that does not start valid UTF-8, or npos.
size_t invalid_utf8_at(std::string_view s) {
  // Walks one code point at a time; utf8proc_iterate returns the sequence length in bytes, so i
  // always lands on the start of the next sequence.
  for (size_t i = 0; i < s.size();) {
    auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i);
    utf8proc_int32_t cp;
    utf8proc_ssize_t n = utf8proc_iterate(p, static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
    // A zero or negative result marks bytes at i that do not form a valid sequence, and that
    // offset is the one reported.
    if (n <= 0) return i;
    i += static_cast<size_t>(n);
  }
  return std::string_view::npos;
}

// Returns the code point at byte i and its byte length through len; reporting a length of 1 on a
// failed decode keeps byte loops over the text moving forward.
int32_t decode_at(std::string_view s, size_t i, size_t* len) {
  utf8proc_int32_t cp = -1;
  utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                                        static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
  *len = n > 0 ? static_cast<size_t>(n) : 1;
  return cp;
}

// Letters are the Unicode general categories Lu, Ll, Lt, Lm and Lo.
bool is_letter(int32_t cp) {
  switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
      return true;
    default:
      return false;
  }
}

// ASCII takes a fast path of a-z, A-Z and underscore; other code points must be Unicode letters.
bool is_ident_start(int32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || cp == '_';
  return is_letter(cp);
}

// Continuation characters add digits, ASCII 0-9 or any code point of category Nd, so a name may
// contain non-ASCII decimal digits but cannot start with one.
bool is_ident_char(int32_t cp) {
  if (cp < 0x80) return is_ident_start(cp) || (cp >= '0' && cp <= '9');
  return is_letter(cp) || utf8proc_category(cp) == UTF8PROC_CATEGORY_ND;
}

// Hex digit values in either case; any other byte, including the '\0' that peek returns past the
// end, gives 99, which is not below any base and is above 15, so every digit test rejects it.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// Whether a float literal out of the double range is too large rather than
// too small: the position of its leading digit plus its exponent decides.
bool float_overflows(std::string_view text) {
  // Only reached for text that from_chars reported out of range; the text is a token already
  // checked to hold digits, an optional point and an exponent with digits.
  size_t e = text.find_first_of("eE");
  std::string_view mantissa = text.substr(0, e);
  int64_t exp10 = 0;
  if (e != std::string_view::npos) {
    size_t i = e + 1;
    bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    // Exponent digits stop accumulating once the value reaches a million, which keeps exp10 far
    // from int64 overflow on very long exponents.
    for (; i < text.size() && exp10 < 1000000; ++i) exp10 = exp10 * 10 + (text[i] - '0');
    if (negative) exp10 = -exp10;
  }
  // point is the index of the decimal point, or the mantissa length when there is none.
  size_t point = std::min(mantissa.find('.'), mantissa.size());
  // first is the first significant digit; a mantissa of only zeros and points is zero, which
  // cannot overflow.
  size_t first = mantissa.find_first_not_of("0.");
  if (first == std::string_view::npos) return false;
  // lead is the power of ten just above the leading digit: 123.4 gives 3 and 0.001 gives -(4 - 1)
  // = -3. So 1e309 gives 1 + 309 > 0 (too large) and 0.001e-320 gives -3 - 320 (too small).
  int64_t lead =
      first < point ? static_cast<int64_t>(point - first) : -static_cast<int64_t>(first - point);
  return lead + exp10 > 0;
}

// Callers pass code points up to 0x10FFFF outside the surrogate range, which encode to one to four
// bytes, so buf is large enough.
void append_utf8(std::string& out, int32_t cp) {
  utf8proc_uint8_t buf[4];
  utf8proc_ssize_t n = utf8proc_encode_char(cp, buf);
  out.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
}

struct Keyword {
  std::string_view text;
  Tok kind;
};

// Also supplies keyword text to token_text, and keyword_at checks a following word against it.
constexpr Keyword kKeywords[] = {
    {"and", Tok::And},   {"break", Tok::Break},   {"continue", Tok::Continue}, {"def", Tok::Def},
    {"elif", Tok::Elif}, {"else", Tok::Else},     {"for", Tok::For},           {"if", Tok::If},
    {"in", Tok::In},     {"lambda", Tok::Lambda}, {"load", Tok::Load},         {"not", Tok::Not},
    {"or", Tok::Or},     {"pass", Tok::Pass},     {"return", Tok::Return},
};

// Words that scan_name refuses as identifiers, reporting reserved_keyword instead.
constexpr std::string_view kReserved[] = {
    "as",     "assert", "async", "await",    "class", "del", "except", "finally", "from",
    "global", "import", "is",    "nonlocal", "raise", "try", "while",  "with",    "yield",
};

// Punctuation, longest first so that the first match is the longest.
struct Punct {
  std::string_view text;
  Tok kind;
};

// scan_punctuation takes the first entry that matches the input, so '<<=' must precede '<<' and
// '<'; a character in no entry, such as a lone '!', ends in unexpected_char in scan_token.
constexpr Punct kPunct[] = {
    {"//=", Tok::SlashSlashEq}, {"<<=", Tok::LtLtEq},  {">>=", Tok::GtGtEq},
    {"//", Tok::SlashSlash},    {"**", Tok::StarStar}, {"<<", Tok::LtLt},
    {">>", Tok::GtGt},          {">=", Tok::Ge},       {"<=", Tok::Le},
    {"==", Tok::EqEq},          {"!=", Tok::Ne},       {"+=", Tok::PlusEq},
    {"-=", Tok::MinusEq},       {"*=", Tok::StarEq},   {"/=", Tok::SlashEq},
    {"%=", Tok::PercentEq},     {"&=", Tok::AmpEq},    {"|=", Tok::PipeEq},
    {"^=", Tok::CaretEq},       {"->", Tok::Arrow},    {"+", Tok::Plus},
    {"-", Tok::Minus},          {"*", Tok::Star},      {"/", Tok::Slash},
    {"%", Tok::Percent},        {"~", Tok::Tilde},     {"&", Tok::Amp},
    {"|", Tok::Pipe},           {"^", Tok::Caret},     {".", Tok::Dot},
    {",", Tok::Comma},          {"=", Tok::Eq},        {";", Tok::Semi},
    {":", Tok::Colon},          {"(", Tok::LParen},    {")", Tok::RParen},
    {"[", Tok::LBrack},         {"]", Tok::RBrack},    {"{", Tok::LBrace},
    {"}", Tok::RBrace},         {"<", Tok::Lt},        {">", Tok::Gt},
};

}  // namespace

// Layout and literal kinds have fixed descriptions; keyword and punctuation kinds reuse their
// table spelling, so a kind missing from both tables would be quoted as "token".
std::string_view token_text(Tok kind) {
  switch (kind) {
    case Tok::Eof:
      return "end of file";
    case Tok::Newline:
      return "newline";
    case Tok::Indent:
      return "indentation";
    case Tok::Outdent:
      return "outdent";
    case Tok::Ident:
      return "identifier";
    case Tok::Int:
      return "int literal";
    case Tok::Float:
      return "float literal";
    case Tok::String:
      return "string literal";
    default:
      break;
  }
  for (const Keyword& k : kKeywords) {
    if (k.kind == kind) return k.text;
  }
  for (const Punct& p : kPunct) {
    if (p.kind == kind) return p.text;
  }
  return "token";
}

// The whole source is validated once; on invalid UTF-8 the scanner advances to the bad byte so
// here() reports its line and column, and the first call of next then returns EOF.
Scanner::Scanner(std::string_view source) : src_(source) {
  size_t bad = invalid_utf8_at(src_);
  if (bad == std::string_view::npos) return;
  while (pos_ < bad) advance();
  // The two-argument fail gives a span of one byte and one column.
  fail(errors::invalid_utf8(), here());
}

// Bytes of the form 10xxxxxx continue a multi-byte sequence and leave the column alone, so a
// two-byte character moves col_ by one; a newline starts the next line at column 1.
void Scanner::advance() {
  char c = src_[pos_++];
  if (c == '\n') {
    ++line_;
    col_ = 1;
  } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
    ++col_;
  }
}

// A span covering one byte and one column, for errors at a single position.
void Scanner::fail(std::string message, Pos start) {
  Pos end = start;
  end.offset += 1;
  end.col += 1;
  fail(std::move(message), start, end);
}

void Scanner::fail(std::string message, Pos start, Pos end) {
  // Later failures are dropped, so error() always reports the first.
  if (failed_) return;
  failed_ = true;
  error_ = Error{std::move(message), Span{start, end}};
}

// raw views the source text, so it stays valid only while the source does; marking the line as
// having tokens makes the next line break or end of input produce NEWLINE.
void Scanner::finish(Token& token, Tok kind, Pos start) {
  token.kind = kind;
  token.span = Span{start, here()};
  token.raw = src_.substr(start.offset, pos_ - start.offset);
  line_has_tokens_ = true;
}

void Scanner::next(Token& token) {
  // int_value, base and float_value are not reset and keep values from earlier tokens, so they are
  // meaningful only for the kind that sets them.
  token.kind = Tok::Eof;
  token.value.clear();
  token.big = false;
  for (;;) {
    // Once an error is recorded, every call returns an empty EOF at the current position.
    if (failed_) {
      token.kind = Tok::Eof;
      token.span = Span{here(), here()};
      return;
    }
    // The extra OUTDENTs from one deep unindent are handed out one per call before anything else
    // is scanned.
    if (pending_outdents_ > 0) {
      --pending_outdents_;
      token.kind = Tok::Outdent;
      token.span = Span{here(), here()};
      return;
    }
    // Indentation is measured only at the start of a line outside brackets; inside brackets
    // leading space is plain white space.
    if (line_start_ && depth_ == 0) {
      if (scan_indentation(token)) return;
      // Loops back so the failed_ check above returns EOF.
      if (failed_) continue;
    }
    skip_space_and_comments();
    if (failed_) continue;
    if (at_end()) {
      token.span = Span{here(), here()};
      // At the end of input a pending line gets its NEWLINE first, then each open indentation
      // level one OUTDENT per call, then EOF; with brackets still open no NEWLINE is emitted, as
      // the test case "(\n" shows.
      if (line_has_tokens_ && depth_ == 0) {
        line_has_tokens_ = false;
        token.kind = Tok::Newline;
      } else if (indents_.size() > 1) {
        indents_.pop_back();
        token.kind = Tok::Outdent;
      } else {
        token.kind = Tok::Eof;
      }
      return;
    }
    if (peek() == '\n') {
      Pos start = here();
      advance();
      // Inside brackets the line break is skipped and line_start_ stays false, so the next line's
      // indentation is ignored.
      if (depth_ > 0) continue;
      line_start_ = true;
      // A line without tokens, blank or comment-only, ends with no NEWLINE.
      if (!line_has_tokens_) continue;
      line_has_tokens_ = false;
      token.kind = Tok::Newline;
      token.span = Span{start, here()};
      return;
    }
    scan_token(token);
    // A failed token loops back to the failed_ check, which returns EOF.
    if (!failed_) return;
  }
}

// At the start of a line: measures its indentation and emits INDENT or
// OUTDENT when it changes. Blank and comment-only lines are left alone.
bool Scanner::scan_indentation(Token& token) {
  // Looks ahead with p without moving pos_, so blank and comment-only lines leave position and
  // indentation as they are and skip_space_and_comments consumes them.
  size_t p = pos_;
  bool tab = false;
  while (p < src_.size() && (src_[p] == ' ' || src_[p] == '\t' || src_[p] == '\r')) {
    tab = tab || src_[p] == '\t';
    ++p;
  }
  if (p >= src_.size() || src_[p] == '\n' || src_[p] == '#') return false;
  // A line holding only a backslash continuation is not measured either.
  if (p + 1 < src_.size() && src_[p] == '\\' && src_[p + 1] == '\n') return false;
  Pos start = here();
  while (pos_ < p) advance();
  // A tab anywhere in the indentation is an error, even when mixed with spaces.
  if (tab) {
    fail(errors::tab_indent(), start, here());
    return false;
  }
  line_start_ = false;
  // Four spaces of indentation leave col at 5, giving a width of 4.
  uint32_t width = here().col - 1;
  token.span = Span{here(), here()};
  // A deeper line opens exactly one level, however much deeper it is.
  if (width > indents_.back()) {
    indents_.push_back(width);
    token.kind = Tok::Indent;
    return true;
  }
  // Same level: no layout token, and next goes on to scan the line.
  if (width == indents_.back()) return false;
  int count = 0;
  // Closes every level deeper than this line: with indents_ [0, 2, 4] and width 0, two levels pop
  // and count is 2.
  while (width < indents_.back()) {
    indents_.pop_back();
    ++count;
  }
  // The width must equal an enclosing level: indents_ [0, 2] with width 1 pops 2, leaves 0 and
  // fails.
  if (width != indents_.back()) {
    fail(errors::bad_unindent(), start, here());
    return false;
  }
  // The first OUTDENT is returned now and the other count - 1 through pending_outdents_ on later
  // calls.
  pending_outdents_ = count - 1;
  token.kind = Tok::Outdent;
  return true;
}

// Stops before a newline so that next can decide whether it ends a logical line; tabs and '\r'
// between tokens are plain white space.
void Scanner::skip_space_and_comments() {
  while (!at_end()) {
    char c = peek();
    if (c == ' ' || c == '\t' || c == '\r') {
      advance();
    } else if (c == '#') {
      while (!at_end() && peek() != '\n') advance();
    } else if (c == '\\' && (peek(1) == '\n' || (peek(1) == '\r' && peek(2) == '\n'))) {
      while (peek() != '\n') advance();
      // Consumes the joined newline without setting line_start_, so the continuation line's
      // indentation is ignored; the loop above already stepped over any '\r' of a CRLF.
      advance();
    } else {
      return;
    }
  }
}

void Scanner::scan_token(Token& token) {
  char c = peek();
  if (c >= '0' && c <= '9') return scan_number(token);
  // A '.' begins a number only when a digit follows, so ".5" is a float while "a.b" is a name, a
  // dot and a name.
  if (c == '.' && peek(1) >= '0' && peek(1) <= '9') return scan_number(token);
  if (c == '"' || c == '\'') return scan_string(token, here(), false);
  size_t len;
  // Other starts are classified by code point, so non-ASCII letters can begin names.
  int32_t cp = decode_at(src_, pos_, &len);
  if (is_ident_start(cp)) return scan_name(token);
  if (scan_punctuation(token)) return;
  // The message quotes every byte of the offending code point, not just its first byte.
  fail(errors::unexpected_char(src_.substr(pos_, len)), here());
}

void Scanner::scan_name(Token& token) {
  Pos start = here();
  while (!at_end()) {
    auto c = static_cast<unsigned char>(peek());
    // ASCII name characters are never newlines, so bumping pos_ and col_ directly matches what
    // advance would do.
    if (c < 0x80) {  // ASCII needs no decoding
      if (!is_ident_char(c)) break;
      ++pos_;
      ++col_;
      continue;
    }
    size_t len;
    int32_t cp = decode_at(src_, pos_, &len);
    if (!is_ident_char(cp)) break;
    // Steps over every byte of the code point; advance counts the column once.
    for (size_t i = 0; i < len; ++i) advance();
  }
  std::string_view name = src_.substr(start.offset, pos_ - start.offset);
  char q = peek();
  // A quote right after the name makes it a string prefix; only a lowercase r alone gives a raw
  // literal, whose span and raw text start at the prefix.
  if (q == '"' || q == '\'') {
    if (name == "r") return scan_string(token, start, true);
    // An f or b prefix would make an f-string or bytes, which this interpreter
    // lacks: its strings hold text only.
    bool prefix = name.size() <= 2 && name.find_first_not_of("fFrRbB") == std::string_view::npos;
    // Prefixes of up to two letters from fFrRbB are checked for f first, then b, so fr'x' reports
    // an f-string and rb'x' a bytes literal; any other name before a quote, such as R or rr, stays
    // a name and the quote starts a separate string.
    if (prefix && name.find_first_of("fF") != std::string_view::npos) {
      return fail(errors::fstring(), start, here());
    }
    if (prefix && name.find_first_of("bB") != std::string_view::npos) {
      return fail(errors::bytes_literal(), start, here());
    }
  }
  // Keywords become their own kinds, reserved words are errors, and anything else is an
  // identifier.
  for (const Keyword& k : kKeywords) {
    if (k.text == name) return finish(token, k.kind, start);
  }
  for (std::string_view r : kReserved) {
    if (r == name) return fail(errors::reserved_keyword(name), start, here());
  }
  finish(token, Tok::Ident, start);
}

// Whether the next code point could continue a name; used to reject numbers glued to letters, such
// as 12ab.
bool Scanner::ident_follows() const {
  if (at_end()) return false;
  size_t len;
  return is_ident_char(decode_at(src_, pos_, &len));
}

// Whether a keyword starts at `at`: a number written against it (`0in x`,
// `1if c else 2`) ends there, so the two are separate tokens.
bool Scanner::keyword_at(size_t at) const {
  // Reads the whole run of name characters from at, so only a complete keyword counts: in 1else
  // the run "else" matches, while in 1e5 the run "e5" does not.
  size_t end = at;
  while (end < src_.size()) {
    size_t len;
    if (!is_ident_char(decode_at(src_, end, &len))) break;
    end += len;
  }
  std::string_view word = src_.substr(at, end - at);
  for (const Keyword& k : kKeywords)
    if (k.text == word) return true;
  return false;
}

void Scanner::scan_number(Token& token) {
  Pos start = here();
  char p1 = peek(1);
  // A prefix letter starts a based integer unless it begins a keyword, so "0or 1" scans as 0, or,
  // 1. The p1 != '\0' test is needed because strchr also finds the terminating nul.
  if (peek() == '0' && p1 != '\0' && std::strchr("xXoObB", p1) != nullptr &&
      !keyword_at(pos_ + 1)) {
    if (!scan_prefixed_int(token, start)) return;
  } else {
    bool is_float = false;
    auto digits = [&] {
      while (!at_end() && peek() >= '0' && peek() <= '9') advance();
    };
    digits();
    // A point after the digits makes a float even with no digits after it, so "1." is a float.
    if (peek() == '.') {
      is_float = true;
      advance();
      digits();
    }
    // An e is an exponent unless it starts a keyword such as else.
    if ((peek() == 'e' || peek() == 'E') && !keyword_at(pos_)) {
      is_float = true;
      advance();
      if (peek() == '+' || peek() == '-') advance();
      size_t exp_at = pos_;
      digits();
      // An exponent needs at least one digit: 1e and 1e+ are errors.
      if (pos_ == exp_at) return fail(errors::invalid_float(text_from(start)), start, here());
    }
    // Name characters glued to the number are consumed into the error span, so 12ab is reported
    // whole; a keyword right after the number is left as its own token.
    if (ident_follows() && !keyword_at(pos_)) {
      while (ident_follows()) advance();
      std::string_view text = text_from(start);
      return fail(is_float ? errors::invalid_float(text) : errors::invalid_int(text), start,
                  here());
    }
    if (is_float) return scan_float(token, start);
    // A decimal literal longer than one character may not start with 0: 0 is accepted, while 007
    // and 00 fail.
    if (text_from(start).size() > 1 && src_[start.offset] == '0') {
      return fail(errors::leading_zero(text_from(start)), start, here());
    }
    token.base = 10;
    token.value.assign(text_from(start));
  }
  // Fold into 64 bits unless it overflows; big values keep their digits.
  int64_t v = 0;
  token.big = false;
  // Folds digits as v * base + digit, so 0x1f gives 1 * 16 + 15 = 31; the first multiply or add
  // that overflows int64 marks the literal big, so 9223372036854775807 fits and
  // 9223372036854775808 does not.
  for (char d : token.value) {
    if (__builtin_mul_overflow(v, static_cast<int64_t>(token.base), &v) ||
        __builtin_add_overflow(v, static_cast<int64_t>(digit_value(d)), &v)) {
      token.big = true;
      break;
    }
  }
  // Big literals keep their digits in value with int_value 0; small ones carry only int_value and
  // an empty value.
  token.int_value = token.big ? 0 : v;
  if (!token.big) token.value.clear();
  finish(token, Tok::Int, start);
}

// 0x.., 0o.., 0b..: leaves the digits without prefix in token.value.
bool Scanner::scan_prefixed_int(Token& token, Pos start) {
  char p1 = peek(1);
  // b and B fall to the last choice, base 2.
  int base = (p1 == 'x' || p1 == 'X') ? 16 : (p1 == 'o' || p1 == 'O') ? 8 : 2;
  advance();
  advance();
  size_t digits_at = pos_;
  while (!at_end() && digit_value(peek()) < base) advance();
  // Fails on no digits (0x) or on name characters right after the digits (0x1g), consuming them
  // into the error span; a keyword right after the digits is allowed.
  if (pos_ == digits_at || (ident_follows() && !keyword_at(pos_))) {
    while (ident_follows()) advance();
    fail(errors::invalid_int(text_from(start)), start, here());
    // false tells scan_number not to finish a token.
    return false;
  }
  token.base = static_cast<uint8_t>(base);
  token.value.assign(src_.substr(digits_at, pos_ - digits_at));
  return true;
}

void Scanner::scan_float(Token& token, Pos start) {
  std::string_view text = text_from(start);
  double v = 0;
  // from_chars parses the token text as written, including forms such as "1." and ".5".
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // Out of range covers both directions; float_overflows tells overflow, which is an error, from
  // underflow, which becomes 0.
  if (r.ec == std::errc::result_out_of_range) {
    if (float_overflows(text)) return fail(errors::float_too_large(text), start, here());
    v = 0;  // too small: rounds to zero
  }
  token.float_value = v;
  finish(token, Tok::Float, start);
}

bool Scanner::scan_punctuation(Token& token) {
  Pos start = here();
  // rest is not empty, because next scans tokens only before the end.
  std::string_view rest = src_.substr(pos_);
  for (const Punct& p : kPunct) {
    // The first-character test skips most entries before the substring compare.
    if (p.text[0] != rest[0] || rest.substr(0, p.text.size()) != p.text) continue;
    for (size_t i = 0; i < p.text.size(); ++i) advance();
    // depth_ counts all open brackets as one number, without matching their kinds; a closing
    // bracket never takes it below zero, so a stray ')' leaves layout handling on.
    if (p.kind == Tok::LParen || p.kind == Tok::LBrack || p.kind == Tok::LBrace) ++depth_;
    if ((p.kind == Tok::RParen || p.kind == Tok::RBrack || p.kind == Tok::RBrace) && depth_ > 0) {
      --depth_;
    }
    finish(token, p.kind, start);
    return true;
  }
  return false;
}

// Scans a string literal whose prefix (if any) began at `start`.
void Scanner::scan_string(Token& token, Pos start, bool raw) {
  char quote = peek();
  // Three equal quotes open a triple-quoted literal; '' is a complete empty string, not the start
  // of a triple.
  bool triple = peek(1) == quote && peek(2) == quote;
  for (int i = 0; i < (triple ? 3 : 1); ++i) advance();
  std::string& out = token.value;
  out.clear();
  for (;;) {
    if (at_end()) return fail(errors::unterminated_string(), start, here());
    char c = peek();
    // Inside a triple-quoted literal, a quote that is not one of three in a row is text.
    if (c == quote) {
      if (!triple) {
        advance();
        break;
      }
      if (peek(1) == quote && peek(2) == quote) {
        for (int i = 0; i < 3; ++i) advance();
        break;
      }
      out += c;
      advance();
    } else if (c == '\n' || (c == '\r' && peek(1) == '\n')) {
      if (!triple) return fail(errors::unterminated_string(), start, here());
      if (c == '\r') advance();
      advance();
      out += '\n';
    } else if (c == '\\') {
      // So r'\'' holds a backslash and a quote and does not end at that quote; a CRLF after the
      // backslash is stored as '\n'.
      if (raw) {
        // A backslash keeps the next character, even a quote, literally.
        advance();
        out += '\\';
        // A backslash at the very end loops back to the at_end check and fails as unterminated.
        if (at_end()) continue;
        if (peek() == '\r' && peek(1) == '\n') advance();
        out += peek();
        advance();
      } else {
        // scan_escape appends to token.value, the same string as out.
        scan_escape(token);
        if (failed_) return;
      }
    } else {
      out += c;
      advance();
    }
  }
  finish(token, Tok::String, start);
}

// Decodes one escape sequence of a non-raw literal, at its backslash. Octal
// and \x escapes denote code points (\xe9 is U+00E9), as \u and \U do, so
// the decoded text is always valid UTF-8.
void Scanner::scan_escape(Token& token) {
  // start is the backslash; seq() is the text after it up to pos_, quoted in error messages.
  Pos start = here();
  advance();
  std::string& out = token.value;
  char c = peek();
  auto seq = [&] { return src_.substr(start.offset + 1, pos_ - start.offset - 1); };
  if (at_end()) return fail(errors::unterminated_string(), start, here());
  // A backslash before a line break joins the lines and adds nothing to the value.
  if (c == '\n' || (c == '\r' && peek(1) == '\n')) {
    if (c == '\r') advance();
    return advance();
  }
  // Pairs of an escape letter and the character it stands for, read two at a time: n gives a
  // newline, and backslash, single quote and double quote give themselves.
  static constexpr std::string_view kSimple = "a\ab\bf\fn\nr\rt\tv\v\\\\''\"\"";
  for (size_t i = 0; i < kSimple.size(); i += 2) {
    if (kSimple[i] == c) {
      out += kSimple[i + 1];
      return advance();
    }
  }
  uint32_t value = 0;
  // Octal takes one to three digits, so the largest value is 0777 = 511 and needs no range check;
  // \101 gives 65.
  if (c >= '0' && c <= '7') {
    for (int n = 0; n < 3 && peek() >= '0' && peek() <= '7'; ++n) {
      value = value * 8 + static_cast<uint32_t>(peek() - '0');
      advance();
    }
  } else if (c == 'x' || c == 'u' || c == 'U') {
    int want = c == 'x' ? 2 : c == 'u' ? 4 : 8;
    advance();
    for (int n = 0; n < want; ++n) {
      if (at_end() || digit_value(peek()) > 15)
        return fail(errors::truncated_escape(seq()), start, here());
      value = value * 16 + static_cast<uint32_t>(digit_value(peek()));
      advance();
    }
    // Surrogates and values beyond 0x10FFFF have no UTF-8 encoding and are rejected; \x values
    // never reach them.
    if (value >= 0xD800 && value <= 0xDFFF)
      return fail(errors::surrogate_escape(seq()), start, here());
    if (value > 0x10FFFF) return fail(errors::escape_too_large(seq()), start, here());
  } else {
    // Any other character is an invalid escape; the whole code point is consumed so that the
    // message quotes it, as in \q.
    size_t len;
    decode_at(src_, pos_, &len);
    for (size_t i = 0; i < len; ++i) advance();
    return fail(errors::invalid_escape(seq()), start, here());
  }
  append_utf8(out, static_cast<int32_t>(value));
}

}  // namespace starlark::syntax

// The lexer: one pass over the bytes, positions as byte offsets.
#include "jmespath/lexer.h"

#include <charconv>

#include "jmespath/error.h"
#include "jmespath/json.h"

namespace jmespath {
namespace {

// Names start with an ASCII letter or underscore; digits may follow but cannot lead, so "1a" lexes
// as the number 1 and then the name a.
bool is_name_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool is_name_char(char c) {
  return is_name_start(c) || (c >= '0' && c <= '9');
}

}  // namespace

// Only space, tab, newline and carriage return are skipped. Eof's position is the text length, and
// calls after the end keep returning Eof.
Token Lexer::next() {
  while (i_ < text_.size()) {
    char c = text_[i_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
    ++i_;
  }
  if (i_ >= text_.size()) return Token{TokenType::Eof, text_.size()};
  char c = text_[i_];
  if (is_name_start(c)) return name();
  // A '-' always starts a number here; a lone '-' fails inside number().
  if (c == '-' || (c >= '0' && c <= '9')) return number();
  switch (c) {
    case '.':
      return simple(TokenType::Dot, 1);
    case '*':
      return simple(TokenType::Star, 1);
    case ']':
      return simple(TokenType::RBracket, 1);
    case '{':
      return simple(TokenType::LBrace, 1);
    case '}':
      return simple(TokenType::RBrace, 1);
    case '(':
      return simple(TokenType::LParen, 1);
    case ')':
      return simple(TokenType::RParen, 1);
    case ',':
      return simple(TokenType::Comma, 1);
    case ':':
      return simple(TokenType::Colon, 1);
    case '@':
      return simple(TokenType::Current, 1);
    case '[':
      return bracket();
    case '&':
      return pair('&', TokenType::And, TokenType::Expref);
    case '|':
      return pair('|', TokenType::Or, TokenType::Pipe);
    case '!':
      return pair('=', TokenType::Ne, TokenType::Not);
    case '<':
      return pair('=', TokenType::Le, TokenType::Lt);
    case '>':
      return pair('=', TokenType::Ge, TokenType::Gt);
    // A single '=' is not a token: it leaves the switch and gets the unknown-character error at
    // its own offset, like any unlisted byte.
    case '=':
      if (i_ + 1 < text_.size() && text_[i_ + 1] == '=') return simple(TokenType::Eq, 2);
      break;
    case '"':
      return quoted();
    case '\'':
      return raw_string();
    case '`':
      return literal();
    default:
      break;
  }
  throw_parse_error(ErrorCode::Syntax, reason::unknown_character(text_.substr(i_, 1)), i_);
}

Token Lexer::simple(TokenType type, size_t width) {
  Token t{type, i_};
  i_ += width;
  return t;
}

// Picks the two-character token when the next byte is `second`.
Token Lexer::pair(char second, TokenType both, TokenType one) {
  if (i_ + 1 < text_.size() && text_[i_ + 1] == second) return simple(both, 2);
  return simple(one, 1);
}

// "[]" and "[?" are taken only when the bytes are adjacent, so "[ ]" gives '[' and ']' separately.
Token Lexer::bracket() {
  if (i_ + 1 < text_.size() && text_[i_ + 1] == ']') return simple(TokenType::Flatten, 2);
  if (i_ + 1 < text_.size() && text_[i_ + 1] == '?') return simple(TokenType::Filter, 2);
  return simple(TokenType::LBracket, 1);
}

// The identifier text is a view into the source, not a copy.
Token Lexer::name() {
  size_t start = i_;
  while (i_ < text_.size() && is_name_char(text_[i_])) ++i_;
  return Token{TokenType::Identifier, start, text_.substr(start, i_ - start)};
}

// Reads an optional '-' and then one or more digits, with no fraction or exponent.
Token Lexer::number() {
  size_t start = i_;
  if (text_[i_] == '-') ++i_;
  size_t digits = i_;
  while (i_ < text_.size() && text_[i_] >= '0' && text_[i_] <= '9') ++i_;
  // A '-' with no digit after it is reported as an unknown '-' at its offset.
  if (i_ == digits) throw_parse_error(ErrorCode::Syntax, reason::unknown_character("-"), start);
  Token t{TokenType::Number, start};
  // from_chars into int64_t also takes the sign. For example, "99999999999999999999" is out of
  // range and becomes INT64_MAX.
  auto r = std::from_chars(text_.data() + start, text_.data() + i_, t.number);
  // Indices beyond the 64-bit range select nothing either way, so they saturate.
  if (r.ec == std::errc::result_out_of_range)
    t.number = text_[start] == '-' ? INT64_MIN : INT64_MAX;
  return t;
}

// Decodes with the JSON string rules. Base 0 is used because i_ is already an offset in the
// expression. The decoded name is kept in the arena because the token holds only a view.
Token Lexer::quoted() {
  size_t start = i_;
  std::string name = read_json_string(text_, i_, 0);
  return Token{TokenType::QuotedIdentifier, start, arena_.keep(name)};
}

// Only \' is an escape; a doubled backslash is kept as two so it cannot escape a quote.
Token Lexer::raw_string() {
  size_t start = i_++;
  std::string out;
  while (i_ < text_.size()) {
    char c = text_[i_];
    if (c == '\'') {
      ++i_;
      Token t{TokenType::RawString, start};
      t.value = arena_.keep(Value::string(std::move(out)));
      return t;
    }
    if (c == '\\' && i_ + 1 < text_.size() && text_[i_ + 1] == '\'') {
      out += '\'';
      i_ += 2;
      continue;
    }
    if (c == '\\' && i_ + 1 < text_.size() && text_[i_ + 1] == '\\') {
      out += "\\\\";
      i_ += 2;
      continue;
    }
    out += c;
    ++i_;
  }
  throw_parse_error(ErrorCode::Syntax, reason::unterminated("raw string"), start);
}

Token Lexer::literal() {
  size_t start = i_++;
  std::string json;
  while (i_ < text_.size()) {
    char c = text_[i_];
    if (c == '`') {
      ++i_;
      Token t{TokenType::Literal, start};
      // The text is parsed only once the closing backtick is found. Base start+1 maps JSON offsets
      // back into the expression; for example, "`{`" fails at 1 in the JSON text, reported as 2.
      t.value = arena_.keep(parse_json(json, start + 1));
      return t;
    }
    // Only \` is unescaped here; other backslashes reach the JSON reader unchanged.
    if (c == '\\' && i_ + 1 < text_.size() && text_[i_ + 1] == '`') {
      json += '`';
      i_ += 2;
      continue;
    }
    json += c;
    ++i_;
  }
  // An unclosed literal is reported at its opening backtick.
  throw_parse_error(ErrorCode::Syntax, reason::unterminated("literal"), start);
}

// Eof is pushed too, so the result always ends with it and is never empty.
std::vector<Token> tokenize(std::string_view text, Arena& arena) {
  Lexer lexer(text, arena);
  std::vector<Token> out;
  do {
    out.push_back(lexer.next());
  } while (out.back().type != TokenType::Eof);
  return out;
}

// The table is indexed by the enum's value, so its order must match TokenType entry for entry.
const char* token_name(TokenType type) {
  static const char* const names[] = {
      "end of expression",
      "identifier",
      "quoted identifier",
      "raw string",
      "literal",
      "number",
      "'.'",
      "'*'",
      "'[]'",
      "'[?'",
      "'['",
      "']'",
      "'{'",
      "'}'",
      "'('",
      "')'",
      "','",
      "':'",
      "'@'",
      "'&'",
      "'&&'",
      "'||'",
      "'|'",
      "'!'",
      "'=='",
      "'!='",
      "'<'",
      "'<='",
      "'>'",
      "'>='",
  };
  return names[static_cast<int>(type)];
}

}  // namespace jmespath

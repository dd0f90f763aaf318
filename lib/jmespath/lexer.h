// Tokens of the expression language and the lexer that produces them.
//
// The lexer turns the whole text into a token vector ending in Eof. String
// payloads (identifiers, raw strings) are decoded here; backtick literals are
// parsed to values here, so the parser only sees ready values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "jmespath/value.h"

namespace jmespath {

enum class TokenType : uint8_t {
  Eof,
  Identifier,        // unquoted name
  QuotedIdentifier,  // "..." name
  RawString,         // '...'
  Literal,           // `json`
  Number,            // -?[0-9]+
  Dot,
  Star,
  Flatten,  // []
  Filter,   // [?
  LBracket,
  RBracket,
  LBrace,
  RBrace,
  LParen,
  RParen,
  Comma,
  Colon,
  Current,  // @
  Expref,   // &
  And,
  Or,
  Pipe,
  Not,
  Eq,
  Ne,
  Lt,
  Le,
  Gt,
  Ge,
};

struct Token {
  TokenType type;
  size_t position;   // byte offset in the expression
  std::string text;  // decoded name or raw string
  Value value;       // literal value
  int64_t number = 0;
};

// Produces one token per call, Eof at the end (and again after it); throws a
// parse error for malformed text.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}
  Token next();

 private:
  Token simple(TokenType type, size_t width);
  Token pair(char second, TokenType both, TokenType one);
  Token bracket();
  Token name();
  Token number();
  Token quoted();
  Token raw_string();
  Token literal();

  std::string_view text_;
  size_t i_ = 0;
};

// All tokens of `text`, ending with Eof.
std::vector<Token> tokenize(std::string_view text);

// A short name of a token type for error messages.
const char* token_name(TokenType type);

}  // namespace jmespath

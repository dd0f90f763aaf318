// Tokens of the expression language and the lexer that produces them.
//
// The lexer hands out one token at a time, as the parser asks. Quoted names
// and raw strings are decoded and backtick literals parsed here, into the
// arena, so the parser only sees ready names and values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "jmespath/arena.h"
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

// Plain data: payloads point into the text or into the lexer's arena.
struct Token {
  TokenType type;
  size_t position;               // byte offset in the expression
  std::string_view text = {};    // name or raw string, decoded
  const Value* value = nullptr;  // literal value
  int64_t number = 0;
};

// Produces one token per call, Eof at the end (and again after it); throws a
// parse error for malformed text. Decoded payloads are kept in `arena`; plain
// names point into `text`, which must live as long as the tokens.
class Lexer {
 public:
  Lexer(std::string_view text, Arena& arena) : text_(text), arena_(arena) {}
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
  Arena& arena_;
  size_t i_ = 0;
};

// All tokens of `text`, ending with Eof.
std::vector<Token> tokenize(std::string_view text, Arena& arena);

// A short name of a token type for error messages.
const char* token_name(TokenType type);

}  // namespace jmespath

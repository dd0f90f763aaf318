// The scanner: turns source text into tokens, including the layout tokens
// NEWLINE, INDENT and OUTDENT derived from line structure.
//
// Invariants: inside brackets line breaks are ignored; blank and comment-only
// lines produce no tokens; a backslash at the end of a line joins it with the
// next; the token stream always ends with NEWLINE (if any token preceded it),
// the pending OUTDENTs, then EOF. After an error the scanner keeps returning
// EOF and error() holds the first error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "starlark/syntax/ast.h"
#include "starlark/syntax/diagnostic.h"

namespace starlark::syntax {

enum class Tok : uint8_t {
  Eof,      // end of input
  Newline,  // end of a logical line
  Indent,   // the line is indented further than the previous one
  Outdent,  // the line closes one indented block
  Ident,    // a name
  Int,      // an integer literal
  Float,    // a floating-point literal
  String,   // a string literal
  // Keywords.
  And,       // and
  Break,     // break
  Continue,  // continue
  Def,       // def
  Elif,      // elif
  Else,      // else
  For,       // for
  If,        // if
  In,        // in
  Lambda,    // lambda
  Load,      // load
  Not,       // not
  Or,        // or
  Pass,      // pass
  Return,    // return
  // Punctuation.
  Plus,          // +
  Minus,         // -
  Star,          // *
  Slash,         // /
  SlashSlash,    // //
  Percent,       // %
  StarStar,      // **
  Tilde,         // ~
  Amp,           // &
  Pipe,          // |
  Caret,         // ^
  LtLt,          // <<
  GtGt,          // >>
  Dot,           // .
  Comma,         // ,
  Eq,            // =
  Semi,          // ;
  Colon,         // :
  LParen,        // (
  RParen,        // )
  LBrack,        // [
  RBrack,        // ]
  LBrace,        // {
  RBrace,        // }
  Lt,            // <
  Gt,            // >
  Ge,            // >=
  Le,            // <=
  EqEq,          // ==
  Ne,            // !=
  PlusEq,        // +=
  MinusEq,       // -=
  StarEq,        // *=
  SlashEq,       // /=
  SlashSlashEq,  // //=
  PercentEq,     // %=
  AmpEq,         // &=
  PipeEq,        // |=
  CaretEq,       // ^=
  LtLtEq,        // <<=
  GtGtEq,        // >>=
  Arrow,         // ->
};

// The display text of a token kind, as error messages quote it.
std::string_view token_text(Tok kind);

struct Token {
  Tok kind = Tok::Eof;
  Span span;
  std::string_view raw;  // the source text of the token
  // Literal payloads (valid until the next call of Scanner::next).
  std::string value;  // decoded string (valid UTF-8), or digits of a big int
  int64_t int_value = 0;
  bool big = false;
  uint8_t base = 10;
  double float_value = 0;
};

class Scanner {
 public:
  explicit Scanner(std::string_view source);

  // Fills `token` with the next token.
  void next(Token& token);
  bool failed() const { return failed_; }
  const Error& error() const { return error_; }

 private:
  bool at_end() const { return pos_ >= src_.size(); }
  char peek(size_t ahead = 0) const {
    return pos_ + ahead < src_.size() ? src_[pos_ + ahead] : '\0';
  }
  void advance();
  Pos here() const { return Pos{static_cast<uint32_t>(pos_), line_, col_}; }
  void fail(std::string message, Pos start);
  void fail(std::string message, Pos start, Pos end);

  bool scan_indentation(Token& token);
  void skip_space_and_comments();
  void scan_token(Token& token);
  void scan_name(Token& token);
  void scan_number(Token& token);
  bool scan_prefixed_int(Token& token, Pos start);
  void scan_float(Token& token, Pos start);
  bool ident_follows() const;
  bool keyword_at(size_t at) const;
  std::string_view text_from(Pos start) const {
    return src_.substr(start.offset, pos_ - start.offset);
  }
  void scan_string(Token& token, Pos start, bool raw);
  void scan_escape(Token& token);
  bool scan_punctuation(Token& token);
  void finish(Token& token, Tok kind, Pos start);

  std::string_view src_;
  size_t pos_ = 0;
  uint32_t line_ = 1;
  uint32_t col_ = 1;
  int depth_ = 0;                 // open brackets
  bool line_start_ = true;        // at the start of a logical line
  bool line_has_tokens_ = false;  // a token was emitted on this logical line
  int pending_outdents_ = 0;
  std::vector<uint32_t> indents_{0};
  bool failed_ = false;
  Error error_;
};

}  // namespace starlark::syntax

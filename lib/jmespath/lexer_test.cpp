// Lexer: token boundaries, decoded payloads and positions of tricky lexemes.
#include "jmespath/lexer.h"

#include <gtest/gtest.h>

#include "jmespath/error.h"
#include "jmespath/json.h"

namespace jmespath {
namespace {

// Renders tokens as "type:payload@position" for comparison.
std::string lexed(std::string_view text) {
  // The arena lives only for this call, so each payload is copied into out while it is still
  // alive.
  Arena arena;
  std::string out;
  for (const Token& t : tokenize(text, arena)) {
    if (!out.empty()) out += ' ';
    out += token_name(t.type);
    // Names are compared as decoded views. Raw strings are compared as their arena string.
    // Literals are rewritten with to_json, so the compact form is what is checked.
    if (t.type == TokenType::Identifier || t.type == TokenType::QuotedIdentifier) {
      out += ':';
      out += t.text;
    } else if (t.type == TokenType::RawString) {
      out += ':';
      out += t.value->as_string();
    } else if (t.type == TokenType::Literal) {
      out += ':';
      out += to_json(*t.value);
    } else if (t.type == TokenType::Number) {
      out += ':';
      out += std::to_string(t.number);
    }
    out += '@';
    out += std::to_string(t.position);
  }
  return out;
}

TEST(Lexer, Tokens) {
  const std::pair<const char*, const char*> cases[] = {
      {"a[]", "identifier:a@0 '[]'@1 end of expression@3"},
      {"a[ ]", "identifier:a@0 '['@1 ']'@3 end of expression@4"},
      {"[?a]", "'[?'@0 identifier:a@2 ']'@3 end of expression@4"},
      {"&a&&b||c|d",
       "'&'@0 identifier:a@1 '&&'@2 identifier:b@4 '||'@5 identifier:c@7 '|'@8 identifier:d@9 end "
       "of expression@10"},
      {"!a!=b<=c<d",
       "'!'@0 identifier:a@1 '!='@2 identifier:b@4 '<='@5 identifier:c@7 '<'@8 identifier:d@9 end "
       "of expression@10"},
      {"-12 7", "number:-12@0 number:7@4 end of expression@5"},
      {"99999999999999999999", "number:9223372036854775807@0 end of expression@20"},
      {"\"a\\\"b\\u00e9\"", "quoted identifier:a\"b\xc3\xa9@0 end of expression@12"},
      {"'a\\'b\\\\'", "raw string:a'b\\\\@0 end of expression@8"},
      {"'\\u00e9\\n'", "raw string:\\u00e9\\n@0 end of expression@10"},
      {"`\"a\\`b\"`", "literal:\"a`b\"@0 end of expression@8"},
      {"` [1, {\"b\": 2.5}] `", "literal:[1,{\"b\":2.5}]@0 end of expression@19"},
      {"a_1B\t.\n\"\"", "identifier:a_1B@0 '.'@5 quoted identifier:@7 end of expression@9"},
  };
  for (const auto& [text, tokens] : cases) EXPECT_EQ(lexed(text), tokens) << text;
}

// Each offset is where the error is reported: the offending byte for '#' and for a lone '=', and
// the opening quote or backtick for unterminated lexemes. For "`{`" it is 2, the JSON reader's
// end-of-text error shifted by start+1.
TEST(Lexer, MalformedLexemes) {
  const std::pair<const char*, size_t> cases[] = {
      {"a # b", 2}, {"-", 0}, {"a = b", 2}, {"\"abc", 0}, {"`1", 0}, {"`{`", 2}, {"'x", 0},
  };
  for (const auto& [text, position] : cases) {
    try {
      Arena arena;
      tokenize(text, arena);
      ADD_FAILURE() << text;
    } catch (const Error& e) {
      // Lexing failures are parse errors, not runtime errors.
      EXPECT_FALSE(e.is_runtime());
      EXPECT_EQ(e.position(), position) << text;
    }
  }
}

}  // namespace
}  // namespace jmespath

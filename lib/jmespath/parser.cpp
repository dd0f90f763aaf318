// The Pratt parser. nud_* handle a token in prefix position, led_* a token
// after a complete left operand; projection right-hand sides stop at any
// token binding weaker than a projection.
#include "jmespath/parser.h"

#include <algorithm>

#include "jmespath/error.h"

namespace jmespath {
namespace {

using NodePtr = Node*;

// Tokens binding weaker than this end a projection's right-hand side.
constexpr int kProjectionStop = 10;

// Unlisted tokens return 0, which stops the loop in expression() at any bp of 0 or more; so ']',
// ',', ':', '}', ')' and Eof end an operand. Flatten's 9 is below kProjectionStop, so "[]" ends a
// projection's right side, while '*', "[?", '.' and '[' continue it.
int binding_power(TokenType t) {
  switch (t) {
    case TokenType::Pipe:
      return 1;
    case TokenType::Or:
      return 2;
    case TokenType::And:
      return 3;
    case TokenType::Eq:
    case TokenType::Ne:
    case TokenType::Lt:
    case TokenType::Le:
    case TokenType::Gt:
    case TokenType::Ge:
      return 5;
    case TokenType::Flatten:
      return 9;
    case TokenType::Star:
      return 20;
    case TokenType::Filter:
      return 21;
    case TokenType::Dot:
      return 40;
    case TokenType::Not:
      return 45;
    case TokenType::LBrace:
      return 50;
    case TokenType::LBracket:
      return 55;
    case TokenType::LParen:
      return 60;
    default:
      return 0;
  }
}

// Holds the current token and one token of lookahead. It builds the tree in place, and run() moves
// it out.
class Parser {
 public:
  // The lexer reads the copy kept in tree_, which relies on tree_ being declared before lexer_.
  // Two tokens are read up front so that peek(1) works from the first token.
  Parser(std::string_view text, const FunctionResolver& resolve)
      : lexer_(keep_source(text), tree_), resolve_(resolve) {
    current_ = lexer_.next();
    ahead_ = lexer_.next();
  }

  // Copies the text into the tree, whose names then point into the copy.
  std::string_view keep_source(std::string_view text) {
    // Roughly one node per two bytes of text, so most trees fit one chunk;
    // capped, since the text's length is the user's choice.
    tree_.reserve(std::clamp<size_t>(text.size() * (sizeof(Node) / 2 + 8), 1024, 65536));
    // Lexer views then point into the tree's copy rather than into the caller's text.
    tree_.source = tree_.keep(text);
    return tree_.source;
  }

  Tree run() {
    tree_.root = expression(0);
    // The whole text must be consumed. For example, in "a b" the name b has power 0, so the loop
    // stops and b is reported here.
    if (peek() != TokenType::Eof) unexpected();
    return std::move(tree_);
  }

 private:
  Token& current() { return current_; }
  TokenType peek(size_t ahead = 0) const { return ahead == 0 ? current_.type : ahead_.type; }
  // Returns the token advanced over.
  Token advance() {
    Token taken = std::move(current_);
    current_ = std::move(ahead_);
    // Once Eof is current, the lexer is not called again; ahead_ becomes an Eof at the same
    // position, so peek(1) stays defined at the end.
    ahead_ =
        current_.type == TokenType::Eof ? Token{TokenType::Eof, current_.position} : lexer_.next();
    return taken;
  }

  [[noreturn]] void unexpected() const { unexpected(current_); }

  // At Eof the reason is an unexpected end rather than a token name.
  [[noreturn]] void unexpected(const Token& t) const {
    if (t.type == TokenType::Eof)
      throw_parse_error(ErrorCode::Syntax, reason::unexpected_end(), t.position);
    throw_parse_error(ErrorCode::Syntax, reason::unexpected_token(token_name(t.type)), t.position);
  }

  void match(TokenType type) {
    if (peek() != type) unexpected();
    advance();
  }

  NodePtr make(NodeType type, size_t position) { return tree_.make(type, position); }

  // Attaches a child and keeps the height bound.
  void attach(Node& parent, NodePtr child) {
    parent.height = std::max(parent.height, child->height + 1);
    if (parent.height > kMaxTreeHeight) {
      throw_parse_error(ErrorCode::TooDeep, reason::expression_too_deep(), parent.position);
    }
    tree_.push(parent.children, child);
  }

  // The left child is attached first, so children[0] is the left operand and children[1] the
  // right.
  NodePtr binary(NodeType type, size_t position, NodePtr left, NodePtr right) {
    NodePtr n = make(type, position);
    attach(*n, left);
    attach(*n, right);
    return n;
  }

  NodePtr expression(int bp) {
    // depth_ counts nested expression() calls. It bounds recursion separately from height, since
    // parentheses recurse without adding a node; "((((a))))" adds depth but no height.
    if (++depth_ > kMaxTreeHeight) {
      throw_parse_error(ErrorCode::TooDeep, reason::expression_too_deep(), current().position);
    }
    Token first = advance();
    NodePtr left = nud(first);
    // Operators are consumed while they bind tighter than bp. For example, "a.b | c" at bp 0 takes
    // '.' (40) and then '|' (1), and the pipe's right side is parsed at 1.
    while (bp < binding_power(peek())) {
      Token op = advance();
      left = led(op, left);
    }
    --depth_;
    return left;
  }

  NodePtr nud(const Token& t) {
    switch (t.type) {
      case TokenType::Literal: {
        NodePtr n = make(NodeType::Literal, t.position);
        n->value = t.value;
        return n;
      }
      case TokenType::RawString: {
        // Raw strings become Literal nodes too, carrying their arena value.
        NodePtr n = make(NodeType::Literal, t.position);
        n->value = t.value;
        return n;
      }
      case TokenType::Identifier: {
        NodePtr n = make(NodeType::Field, t.position);
        n->name = t.text;
        return n;
      }
      case TokenType::QuotedIdentifier: {
        // A quoted name followed by '(' is rejected here, because led_call checks only that the
        // left node is a Field.
        if (peek() == TokenType::LParen) {
          throw_parse_error(ErrorCode::Syntax, reason::quoted_function_name(), t.position);
        }
        NodePtr n = make(NodeType::Field, t.position);
        n->name = t.text;
        return n;
      }
      case TokenType::Star:
        return nud_star(t);
      case TokenType::Filter:
        // A leading "[?" filters the current value, with Identity as its left side.
        return led_filter(t, make(NodeType::Identity, t.position));
      case TokenType::LBrace:
        return multi_select_hash(t);
      case TokenType::LParen: {
        // Parentheses add no node; the inner expression is returned as is.
        NodePtr inner = expression(0);
        match(TokenType::RParen);
        return inner;
      }
      case TokenType::Flatten:
        return led_flatten(t, make(NodeType::Identity, t.position));
      case TokenType::Not: {
        NodePtr n = make(NodeType::Not, t.position);
        // The operand is parsed at power 45, so "!a.b" negates a.b, while "!a == b" compares !a
        // with b, because '==' (5) is weaker.
        attach(*n, expression(binding_power(TokenType::Not)));
        return n;
      }
      case TokenType::LBracket:
        return nud_lbracket(t);
      case TokenType::Current:
        return make(NodeType::Current, t.position);
      case TokenType::Expref: {
        NodePtr n = make(NodeType::Expref, t.position);
        // The operand is parsed at 0, so in "&a | b" the '&' takes the whole pipe.
        attach(*n, expression(0));
        return n;
      }
      default:
        unexpected(t);
    }
  }

  NodePtr nud_star(const Token& t) {
    // ']' right after '*' occurs for the last element of a list such as "[a, *]".
    NodePtr right = peek() == TokenType::RBracket ? make(NodeType::Identity, t.position)
                                                  : projection_rhs(binding_power(TokenType::Star));
    return binary(NodeType::ValueProjection, t.position, make(NodeType::Identity, t.position),
                  right);
  }

  NodePtr nud_lbracket(const Token& t) {
    // "[0]" or "[:2]" at the start indexes or slices the current value.
    if (peek() == TokenType::Number || peek() == TokenType::Colon) {
      return project_if_slice(make(NodeType::Identity, t.position), index_expression());
    }
    // "[*]" needs the second token of lookahead; without the ']' check, "[*.a]" would be mistaken
    // for it, when it is a multi-select list whose element starts with '*'.
    if (peek() == TokenType::Star && peek(1) == TokenType::RBracket) {
      advance();
      advance();
      NodePtr right = projection_rhs(binding_power(TokenType::Star));
      return binary(NodeType::Projection, t.position, make(NodeType::Identity, t.position), right);
    }
    return multi_select_list(t);
  }

  // Tokens with nonzero power but no case here ('*', '!', '{') fail at that token; for example,
  // "a*" fails at '*'.
  NodePtr led(const Token& t, NodePtr left) {
    switch (t.type) {
      case TokenType::Dot:
        return led_dot(t, left);
      case TokenType::Pipe:
        // Right sides parsed at the operator's own power make these left-associative, so "a || b
        // || c" groups as (a || b) || c.
        return binary(NodeType::Pipe, t.position, left, expression(binding_power(TokenType::Pipe)));
      case TokenType::Or:
        return binary(NodeType::Or, t.position, left, expression(binding_power(TokenType::Or)));
      case TokenType::And:
        return binary(NodeType::And, t.position, left, expression(binding_power(TokenType::And)));
      case TokenType::LParen:
        return led_call(t, left);
      case TokenType::Filter:
        return led_filter(t, left);
      case TokenType::Flatten:
        return led_flatten(t, left);
      case TokenType::LBracket:
        return led_lbracket(t, left);
      case TokenType::Eq:
      case TokenType::Ne:
      case TokenType::Lt:
      case TokenType::Le:
      case TokenType::Gt:
      case TokenType::Ge: {
        NodePtr n =
            binary(NodeType::Comparator, t.position, left, expression(binding_power(t.type)));
        // op records which comparison, since all six share one node type.
        n->op = t.type;
        return n;
      }
      default:
        unexpected(t);
    }
  }

  // Appends to an existing chain so that long paths stay flat.
  NodePtr chain(size_t position, NodePtr left, NodePtr right) {
    // Left is wrapped in a Subexpression unless it already is one. If right is one too, its
    // children are spliced in. So "a.b.c" becomes one Subexpression with children a, b, c rather
    // than one nested node per dot.
    if (left->type != NodeType::Subexpression) {
      NodePtr n = make(NodeType::Subexpression, position);
      attach(*n, left);
      left = n;
    }
    if (right->type != NodeType::Subexpression) {
      attach(*left, right);
      return left;
    }
    for (NodePtr child : right->children) attach(*left, child);
    return left;
  }

  NodePtr led_dot(const Token& t, NodePtr left) {
    // ".*" after an operand makes a ValueProjection; every other right side of '.' is chained.
    if (peek() != TokenType::Star) {
      return chain(t.position, left, dot_rhs(binding_power(TokenType::Dot)));
    }
    advance();
    NodePtr right = projection_rhs(binding_power(TokenType::Dot));
    return binary(NodeType::ValueProjection, t.position, left, right);
  }

  NodePtr led_call(const Token& t, NodePtr left) {
    // Only a bare name can be called; for example, "@(x)" fails at '('.
    if (left->type != NodeType::Field) unexpected(t);
    NodePtr call = make(NodeType::Function, left->position);
    call->name = left->name;
    // Arguments are separated by single commas. A trailing comma fails at ')', and "f()" has no
    // children.
    while (peek() != TokenType::RParen) {
      attach(*call, expression(0));
      if (peek() == TokenType::Comma) {
        advance();
        if (peek() == TokenType::RParen) unexpected();
      } else if (peek() != TokenType::RParen) {
        unexpected();
      }
    }
    advance();
    // A name is looked up only when a resolver was given; an unknown name is not an error here.
    if (resolve_) call->function = resolve_(call->name);
    return call;
  }

  NodePtr led_filter(const Token& t, NodePtr left) {
    // The condition runs up to ']' at power 0. It is attached third, after left and right.
    NodePtr condition = expression(0);
    match(TokenType::RBracket);
    NodePtr right = peek() == TokenType::Flatten ? make(NodeType::Identity, t.position)
                                                 : projection_rhs(binding_power(TokenType::Filter));
    NodePtr n = binary(NodeType::FilterProjection, t.position, left, right);
    attach(*n, condition);
    return n;
  }

  NodePtr led_flatten(const Token& t, NodePtr left) {
    NodePtr flat = make(NodeType::Flatten, t.position);
    attach(*flat, left);
    // The right side stops at another "[]", because Flatten's power 9 is below kProjectionStop.
    // The outer loop then flattens the whole projection again; "a[][]" parses this way.
    NodePtr right = projection_rhs(binding_power(TokenType::Flatten));
    return binary(NodeType::Projection, t.position, flat, right);
  }

  // After an operand, '[' must start an index, a slice or "[*]". For example, "a[b]" fails at b in
  // match.
  NodePtr led_lbracket(const Token& t, NodePtr left) {
    if (peek() == TokenType::Number || peek() == TokenType::Colon) {
      return project_if_slice(left, index_expression());
    }
    match(TokenType::Star);
    match(TokenType::RBracket);
    NodePtr right = projection_rhs(binding_power(TokenType::Star));
    return binary(NodeType::Projection, t.position, left, right);
  }

  // An index is chained as a plain step, while a slice also starts a projection over its result.
  // So "a[1:].b" applies b to each element, and "a[1].b" is one chain.
  NodePtr project_if_slice(NodePtr left, NodePtr index) {
    size_t position = index->position;
    bool is_slice = index->type == NodeType::Slice;
    NodePtr target = chain(position, left, index);
    if (!is_slice) return target;
    NodePtr right = projection_rhs(binding_power(TokenType::Star));
    return binary(NodeType::Projection, position, target, right);
  }

  // After '[': a number then ']', or up to three slice parts separated by ':'.
  NodePtr index_expression() {
    size_t position = current().position;
    // peek(1) catches the "[n:" form; "[:" is caught by the current token.
    if (peek() == TokenType::Colon || peek(1) == TokenType::Colon) return slice(position);
    NodePtr n = make(NodeType::Index, position);
    // The number is read before match moves past it.
    n->index = current_.number;
    match(TokenType::Number);
    match(TokenType::RBracket);
    return n;
  }

  NodePtr slice(size_t position) {
    NodePtr n = make(NodeType::Slice, position);
    // part counts colons and allows two, so three slots. For example, "[1:3]" fills slots 0 and 1,
    // "[::2]" fills slot 2, and a third colon fails.
    int part = 0;
    while (peek() != TokenType::RBracket) {
      if (peek() == TokenType::Colon) {
        if (++part > 2) unexpected();
        advance();
      } else if (peek() == TokenType::Number) {
        n->slice[part] = current_.number;
        advance();
      } else {
        unexpected();
      }
    }
    advance();
    return n;
  }

  // A token weaker than kProjectionStop ends the right side with an Identity at that token's
  // position. '[' and "[?" continue at bp, and '.' continues through dot_rhs. Any other strong
  // token, such as '*' in "a[*]*", fails here.
  NodePtr projection_rhs(int bp) {
    TokenType next = peek();
    if (binding_power(next) < kProjectionStop) return make(NodeType::Identity, current_.position);
    if (next == TokenType::LBracket || next == TokenType::Filter) return expression(bp);
    if (next == TokenType::Dot) {
      advance();
      return dot_rhs(bp);
    }
    unexpected();
  }

  // After '.', only a name, '*', a multi-select list or a multi-select hash may follow. '[' here
  // always opens a list, so "a.[0]" fails at 0.
  NodePtr dot_rhs(int bp) {
    switch (peek()) {
      case TokenType::Identifier:
      case TokenType::QuotedIdentifier:
      case TokenType::Star:
        return expression(bp);
      case TokenType::LBracket:
        return multi_select_list(advance());
      case TokenType::LBrace:
        return multi_select_hash(advance());
      default:
        unexpected();
    }
  }

  // A list has at least one element. "[]" never reaches here because the lexer makes it Flatten,
  // and "[a,]" fails at ']'.
  NodePtr multi_select_list(const Token& t) {
    NodePtr n = make(NodeType::MultiSelectList, t.position);
    for (;;) {
      attach(*n, expression(0));
      if (peek() == TokenType::RBracket) break;
      match(TokenType::Comma);
    }
    advance();
    return n;
  }

  // Keys are pushed in step with the children, so key i names child i; "{}" fails at '}'.
  NodePtr multi_select_hash(const Token& t) {
    NodePtr n = make(NodeType::MultiSelectHash, t.position);
    for (;;) {
      if (peek() != TokenType::Identifier && peek() != TokenType::QuotedIdentifier) unexpected();
      tree_.push(n->keys, advance().text);
      match(TokenType::Colon);
      attach(*n, expression(0));
      if (peek() == TokenType::RBrace) break;
      match(TokenType::Comma);
    }
    advance();
    return n;
  }

  Tree tree_;  // first: the lexer keeps its payloads in it
  Lexer lexer_;
  // Held by reference, so the resolver must outlive the Parser; parse() keeps it for the whole
  // call.
  const FunctionResolver& resolve_;
  Token current_{TokenType::Eof, 0};
  Token ahead_{TokenType::Eof, 0};  // one token of lookahead beyond current_
  int depth_ = 0;
};

}  // namespace

Tree parse(std::string_view text, const FunctionResolver& resolve) {
  // The Parser is a temporary: run() parses the whole text and moves its tree out.
  return Parser(text, resolve).run();
}

}  // namespace jmespath

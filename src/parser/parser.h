// The Dusk Script parser: tokens of one source file to one episode tree.
//
// Recursive descent with one token of lookahead. The first error ends the
// parse and no tree is returned. Messages begin "line %d col %d: ", except
// three of "@text" ("line %d: ") and the achievement "missing required
// field" messages (no position). The tree is returned behind a unique_ptr,
// so that handing it along never moves its nodes.
#pragma once

#include <memory>
#include <string_view>

#include "ast/ast.h"
#include "lexer/lexer.h"
#include "support/result.h"

namespace parser {

// Statement blocks (if/else branches, bodies of options that are not brave)
// may nest this deep; the language fixes the figure.
inline constexpr int kMaxBlockDepth = 50;

// Every other form that nests (else-if chains, choices inside brave options,
// parenthesised conditions, compound conditions, MAX/MIN inside each other)
// counts against this one bound, together with the blocks. The parser, the
// later passes and the tree's destructors all recurse once per level, so
// the bound keeps every one of them far from the end of the call stack
// (the deepest form, nested parentheses, costs a few kilobytes of stack per
// level in sanitizer builds); no story written by hand comes near it.
inline constexpr int kMaxNesting = 500;

class Parser {
 public:
  // Reads the first two significant tokens from the lexer.
  explicit Parser(lexer::Lexer lexer);
  ~Parser();
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // Parses one episode. Serves one call; the caller owns the returned tree.
  [[nodiscard]] support::Result<std::unique_ptr<ast::Episode>> Parse();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Decodes the UTF-8 bytes (U+FFFD per invalid byte), lexes and parses them.
[[nodiscard]] support::Result<std::unique_ptr<ast::Episode>> ParseSource(
    std::string_view utf8_bytes);

}  // namespace parser

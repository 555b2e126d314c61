// The Dusk Script parser: tokens of one source file to one episode tree.
//
// Recursive descent with one token of lookahead. The first error ends the
// parse and no tree is returned. Messages begin "line %d col %d: ", except
// three of "@text" ("line %d: ") and the achievement "missing required
// field" messages (no position). The tree is returned behind a unique_ptr,
// so that handing it along never moves its nodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "ast/ast.h"
#include "lexer/lexer.h"
#include "support/nesting.h"
#include "support/result.h"

namespace parser {

// Statement blocks (if/else branches, bodies of options that are not brave)
// may nest this deep; the language fixes the figure.
inline constexpr int kMaxBlockDepth = 50;

// Every other form that nests (else-if chains, the routes of a gate, choices
// inside brave options, parenthesised conditions, compound conditions,
// MAX/MIN inside each other) counts against the story's one nesting budget,
// together with the blocks.
inline constexpr int kMaxNesting = support::kMaxSourceNesting;

class BodyStream;
struct ParsedSection;

class Parser {
 public:
  // Reads the first two significant tokens from the lexer.
  explicit Parser(lexer::Lexer lexer);
  ~Parser();
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // Parses one episode. Serves one call; the caller owns the returned tree.
  [[nodiscard]] support::Result<std::unique_ptr<ast::Episode>> Parse();

  // After Parse: the tokens that statement lists skipped without a message,
  // one span per run of adjacent tokens on one line, in source order.
  [[nodiscard]] const std::vector<ast::Span>& Skipped() const;
  // After a failed Parse: where the error was found (the token that the
  // message names, or the construct for messages without a position).
  [[nodiscard]] ast::Span ErrorAt() const;

 private:
  struct State;
  friend class BodyStream;
  friend ParsedSection ParseSection(std::string_view utf8_bytes, std::size_t offset,
                                    std::span<const std::int64_t> cut_lines, std::size_t index);
  friend support::Result<std::unique_ptr<ast::Episode>> ParseSourceOnThreads(
      std::string_view utf8_bytes, unsigned threads);
  std::unique_ptr<State> state_;
};

// Decodes the UTF-8 bytes (U+FFFD per invalid byte), lexes and parses them.
[[nodiscard]] support::Result<std::unique_ptr<ast::Episode>> ParseSource(
    std::string_view utf8_bytes);

// ParseSource, with a large source's body parsed in sections on up to
// threads threads and joined in source order. The result is always what
// ParseSource returns: where the sections do not join up, and on any
// error, the source is parsed again whole.
[[nodiscard]] support::Result<std::unique_ptr<ast::Episode>> ParseSourceOnThreads(
    std::string_view utf8_bytes, unsigned threads);

}  // namespace parser

// The parser's working state and its productions. Internal to the parser
// module: the episode frame, blocks and lines live in parser.cc, the scene
// and story directives in directives.cc, conditions and the gate in
// conditions.cc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ast/ast.h"
#include "lexer/lexer.h"
#include "parser/parser.h"
#include "support/result.h"
#include "token/token.h"

// Binds the result of a fallible step to name, or returns its error from
// the enclosing production.
#define PARSER_TRY(name, expression) \
  auto name = (expression);          \
  if (!name) return support::Unexpected(std::move(name).error())

namespace parser {

using NodeResult = support::Result<std::unique_ptr<ast::Node>>;  // nullptr: no node

// A condition with the height of its tree, so that chains of "&&" and "||",
// which are built in a loop rather than by recursion, still count against
// the nesting bound.
struct ParsedCondition {
  std::unique_ptr<ast::Condition> condition;
  int height = 1;
};

struct Position {
  std::int64_t Line = 1;
  std::int64_t Col = 1;
};

// Counts one level of nesting for as long as it lives.
class NestingLevel {
 public:
  explicit NestingLevel(int& counter) : counter_(counter) { ++counter_; }
  ~NestingLevel() { --counter_; }
  NestingLevel(const NestingLevel&) = delete;
  NestingLevel& operator=(const NestingLevel&) = delete;

 private:
  int& counter_;
};

// The statements of one block, gathered on top of a stack that every block
// parsed on the thread shares and moved at the block's end into a list of
// exactly their number: one allocation per block rather than one per
// doubling of a list that grows statement by statement. The stack is kept
// from one parse to the next, so that the sections a thread parses in turn
// reuse its room. Whatever is left above the block's base is dropped on
// every way out.
class GatheredStatements {
 public:
  GatheredStatements() : stack_(threadStack()), base_(stack_.size()) {}
  ~GatheredStatements() { stack_.erase(begin(), stack_.end()); }
  GatheredStatements(const GatheredStatements&) = delete;
  GatheredStatements& operator=(const GatheredStatements&) = delete;

  // Where the block's statements go: on top of the stack.
  ast::NodeList& Stack() { return stack_; }
  // The block's statements, in order, as a list of their own.
  ast::NodeList Take() {
    return ast::NodeList(std::make_move_iterator(begin()), std::make_move_iterator(stack_.end()));
  }
  // The block's statements, in order, after those list holds.
  void AppendTo(ast::NodeList& list) {
    if (list.empty()) {
      list = Take();
      return;
    }
    list.insert(list.end(), std::make_move_iterator(begin()),
                std::make_move_iterator(stack_.end()));
  }

 private:
  // The calling thread's stack (parser.cc). Looked up where each block
  // begins rather than where the parser is made, so that a parser made on
  // one thread may parse on another.
  static ast::NodeList& threadStack();
  ast::NodeList::iterator begin() { return stack_.begin() + static_cast<std::ptrdiff_t>(base_); }

  ast::NodeList& stack_;
  std::size_t base_;
};

// Counts levels that are added one by one and all end together, such as the
// routes of a gate, each nested in the one before it in EpisodeJSON.
class NestingLevels {
 public:
  explicit NestingLevels(int& counter) : counter_(counter) {}
  ~NestingLevels() { counter_ -= added_; }
  NestingLevels(const NestingLevels&) = delete;
  NestingLevels& operator=(const NestingLevels&) = delete;
  void Add() {
    ++counter_;
    ++added_;
  }

 private:
  int& counter_;
  int added_ = 0;
};

struct Parser::State {
  explicit State(lexer::Lexer source);

  support::Result<std::unique_ptr<ast::Episode>> parse();

  // ---- Tokens ----
  // cur takes peek; peek takes the next token that is not a NEWLINE or
  // COMMENT. Inline: every production calls it for every token it takes.
  void advance() {
    lastEnd = Position{cur.EndLine, cur.EndCol};
    ++taken;
    cur = peek;
    l.NextSignificant(peek);
  }
  // After ReadDialogueText: cur and peek are both read afresh.
  void refill();
  support::Result<token::Token> expect(token::Type type);
  // expect, keeping only what the caller needs. The nested productions use
  // these so that their stack frames stay small.
  support::Status skip(token::Type type) {
    if (cur.Type != type) return unexpected(type);
    advance();
    return {};
  }
  support::Result<std::string_view> expectLiteral(token::Type type);
  // The standard message of expect for the current token.
  support::Unexpected<support::Error> unexpected(token::Type expected) const;
  // From start to the end of the last token taken.
  ast::Span spanFrom(Position start) const {
    return ast::Span{start.Line, start.Col, lastEnd.Line, lastEnd.Col};
  }
  // Reads the rest of the line after the ":" in peek (ReadDialogueText),
  // then refills cur and peek. Like every literal, the text stays valid
  // while the lexer lives, so it is copied once, into its node.
  std::string_view takeLineText();
  // Notes cur as skipped at statement level and moves past it.
  void skipStatementToken();
  bool atBlockEnd() const {
    return cur.Type == token::Type::kRbrace || cur.Type == token::Type::kEof;
  }
  // cur is "@" and peek's literal is the word.
  bool atDirective(std::string_view word) const {
    return cur.Type == token::Type::kAt && peek.Literal == word;
  }
  // "line %d col %d: " followed by the message, at the token. Every
  // failure also records where it was found (errorAt).
  support::Unexpected<support::Error> failAt(Position at, std::string_view message) const;
  support::Unexpected<support::Error> failAt(const token::Token& at,
                                             std::string_view message) const;
  // failAt for a message that names the token found where the grammar
  // wanted another ("..., got COLON (\":\")"). The error's identity says
  // whether that token is a ':' (foundId).
  support::Unexpected<support::Error> failFound(const token::Token& found,
                                                std::string_view message) const;
  static support::ErrorId foundId(const token::Token& found);
  // A message with its own prefix ("line %d: ...", or none), found at span.
  support::Unexpected<support::Error> failWithin(
      ast::Span span, std::string message, support::ErrorId id = support::ErrorId::kNone) const;
  Position here() const { return Position{cur.Line, cur.Col}; }
  // Fails once the nesting counter is past its bound.
  support::Status checkNesting() const;
  support::Status checkHeight(Position at, int height) const;

  // ---- Episode, blocks and lines (parser.cc) ----
  support::Status parseEpisodeBody(ast::Episode& episode);
  // The body (or a section of it, from its first statement on) to its stop
  // or to the episode's closing brace.
  support::Status parseBodyToBrace(ast::Episode& episode);
  // At the top of the body: moves nextCut past the cut lines that cur lies
  // beyond and tells whether cur starts column 1 of cuts[nextCut], where
  // the section stops (sections.cc).
  bool atCut();
  support::Result<ast::NodeList> parseBlock();
  // One statement onto the list: a posed dialogue line adds its show and
  // then its line.
  support::Status appendStatement(ast::NodeList& list);
  NodeResult parseStatement();
  NodeResult parseDirective();
  NodeResult parseConcurrentDirective();
  NodeResult parsePause();
  NodeResult parseDialogue();
  NodeResult parseDialogueWithExpr();
  NodeResult parseCharDirective();
  NodeResult parseCharBubble(std::string_view name);
  // The trailing-transition rule shared by characters and backgrounds.
  std::string_view takeTransition();
  static std::unique_ptr<ast::Node> makeLine(std::string_view name, std::string_view text);

  // ---- Directives (directives.cc) ----
  NodeResult parseBackground();
  NodeResult parseCg();
  NodeResult parsePhone();
  NodeResult parseTextMessage();
  NodeResult parseMusic();
  NodeResult parseSfx();
  NodeResult parseMinigame();
  NodeResult parseTrick();
  NodeResult parseAffection();
  NodeResult parseButterfly();
  NodeResult parseChoice();
  support::Result<ast::OptionNode> parseOption();
  support::Status parseBraveBody(ast::OptionNode& option);
  support::Result<ast::CheckBlock> parseCheckBlock();
  NodeResult parseSignal();
  NodeResult parseSignalInt(std::unique_ptr<ast::SignalNode> node);
  NodeResult parseAchievement();

  // ---- Conditions and gate (conditions.cc) ----
  NodeResult parseIf();
  support::Result<std::unique_ptr<ast::Condition>> parseCondition();
  support::Result<ParsedCondition> parseOr();
  support::Result<ParsedCondition> parseAnd();
  support::Result<ParsedCondition> parsePrimary();
  support::Result<ParsedCondition> parseGroup();
  support::Result<ParsedCondition> parseSimplePrimary();
  // A comparison whose left operand starts at cur.
  support::Result<ParsedCondition> parseComparison();
  // The operator and right operand of a comparison whose left operand,
  // written at start and left_height high, is read.
  support::Result<ParsedCondition> finishComparison(
      std::unique_ptr<ast::ComparisonCondition> comparison, Position start, int left_height);
  // The operands are read into their place in the tree, so that their
  // texts are never moved from one record to another; each returns the
  // height of the operand it read.
  support::Result<int> parseOperand(ast::ComparisonOperand& operand);
  support::Result<int> parseSimpleOperand(ast::ComparisonOperand& operand);
  support::Result<int> parseAggregate(ast::ComparisonOperand& operand);
  support::Result<ast::GateBlock> parseGate();
  support::Result<ast::GateRoute> parseConditionalRoute();
  support::Result<ast::GateRoute> parseElseRoute();
  support::Result<std::unique_ptr<ast::GateLeaf>> parseLeaf();

  lexer::Lexer l;
  // Lines where later sections of the body begin, for a body parsed in
  // sections; empty for a whole one. stopped: the body ended at a cut.
  std::span<const std::int64_t> cuts;
  std::size_t nextCut = 0;
  bool stopped = false;
  token::Token cur;
  token::Token peek;
  std::unique_ptr<ast::Node> pending;  // the line after a posed show, for appendStatement
  int depth = 0;                       // statement blocks open
  int nesting = 0;                     // every nested form open
  // nesting where the condition being read began: the height of its
  // expression counts from there, and its parentheses, which add no level
  // to the condition itself, are not counted twice.
  int condition_base = 0;

  // For diagnostics: where the last token taken ends, how many tokens have
  // been taken, the runs of skipped statement tokens and the place of the
  // failure.
  Position lastEnd;
  std::size_t taken = 0;
  std::size_t lastSkipped = 0;  // taken right after the last skipped token
  std::vector<ast::Span> skipped;
  mutable ast::Span errorAt;
};

// Where a section may begin: the first line at or after from that starts
// with "@", looked for before limit (at most the source's end); npos when
// there is none.
std::size_t NextSectionStart(std::string_view utf8_bytes, std::size_t from, std::size_t limit);

// One section of a body parsed in sections (sections.cc): section 0 from
// the start of the file, heading and all; any other from offset, which
// starts line cut_lines[index - 1], as an episode holding only its body
// statements and the gate it read. cut_lines[k] is the first line of
// section k + 1.
struct ParsedSection {
  support::Result<std::unique_ptr<ast::Episode>> Parsed = support::Fail("not parsed");
  std::size_t Next = 0;  // the section that goes on where this one stopped
};
ParsedSection ParseSection(std::string_view utf8_bytes, std::size_t offset,
                           std::span<const std::int64_t> cut_lines, std::size_t index);

}  // namespace parser

// The episode frame, statement lists and their nesting, statement dispatch,
// the "&" prefix, dialogue lines and character directives.
#include "parser/parser.h"

#include <iterator>
#include <optional>
#include <utility>

#include "ast/keywords.h"
#include "parser/state.h"
#include "support/quote.h"
#include "support/strings.h"
#include "support/unicode.h"

namespace parser {

using support::Cat;
using support::Quote;
using token::Token;
using token::Type;
using token::TypeName;

Parser::Parser(lexer::Lexer lexer) : state_(std::make_unique<State>(std::move(lexer))) {}

// Defined here because the header only declares State; deleting it through the unique_ptr needs
// the complete type from parser/state.h.
Parser::~Parser() = default;

support::Result<std::unique_ptr<ast::Episode>> Parser::Parse() { return state_->parse(); }

const std::vector<ast::Span>& Parser::Skipped() const { return state_->skipped; }

ast::Span Parser::ErrorAt() const { return state_->errorAt; }

support::Result<std::unique_ptr<ast::Episode>> ParseSource(std::string_view utf8_bytes) {
  Parser parser{lexer::Lexer(utf8_bytes)};
  return parser.Parse();
}

// ---- Tokens ----

ast::NodeList& GatheredStatements::threadStack() {
  // One stack for each thread, so nested lists can share storage while parses on different threads
  // stay apart.
  thread_local ast::NodeList stack;
  return stack;
}

Parser::State::State(lexer::Lexer source) : l(std::move(source)) {
  // Two steps are needed before parsing starts, because the grammar looks at both cur and peek.
  advance();
  advance();
}

// Replaces both held tokens at once, after text was read past them. Counting two as taken lets
// skipStatementToken see that something came between two skipped tokens.
void Parser::State::refill() {
  taken += 2;
  l.NextSignificant(cur);
  l.NextSignificant(peek);
}

// Needs the ":" in peek with the lexer just behind it. The text is read raw from the lexer, and
// cur and peek are then loaded afresh from what follows it.
std::string_view Parser::State::takeLineText() {
  const Position colon_end{peek.EndLine, peek.EndCol};
  Token text = l.ReadDialogueText();
  // The text never passes through cur, so its end is recorded by hand. An empty text, as in
  // "Bob:", ends the line just after the colon.
  lastEnd = text.Literal.empty() ? colon_end : Position{text.EndLine, text.EndCol};
  refill();
  return text.Literal;
}

// Takes one token and notes its place. Three stray tokens such as 42 ) "x" on one line become a
// single span, while a token on the next line starts a new one.
void Parser::State::skipStatementToken() {
  // A run continues while nothing else was taken since its last token.
  if (!skipped.empty() && lastSkipped == taken && skipped.back().EndLine == cur.Line) {
    skipped.back().EndLine = cur.EndLine;
    skipped.back().EndCol = cur.EndCol;
  } else {
    skipped.push_back(ast::Span{cur.Line, cur.Col, cur.EndLine, cur.EndCol});
  }
  advance();
  // Stored after the advance, so the two counts are still equal at the next skip unless something
  // else was taken meanwhile.
  lastSkipped = taken;
}

support::Unexpected<support::Error> Parser::State::failAt(Position at,
                                                          std::string_view message) const {
  errorAt = ast::Span{at.Line, at.Col, at.Line, at.Col};
  return support::Fail(Cat("line ", at.Line, " col ", at.Col, ": ", message));
}

// Marks a failure that stopped at a colon. parseConcurrentDirective tests this id to add its hint,
// so the decision does not depend on the wording of the message.
support::ErrorId Parser::State::foundId(const Token& found) {
  return found.Type == Type::kColon ? support::ErrorId::kUnexpectedColon : support::ErrorId::kNone;
}

support::Unexpected<support::Error> Parser::State::failFound(const Token& found,
                                                             std::string_view message) const {
  errorAt = ast::Span{found.Line, found.Col, found.EndLine, found.EndCol};
  return support::Fail(Cat("line ", found.Line, " col ", found.Col, ": ", message), foundId(found));
}

support::Unexpected<support::Error> Parser::State::failAt(const Token& at,
                                                          std::string_view message) const {
  // The call sets errorAt to an empty span at the start of the token, so the end may be widened
  // only afterwards.
  auto failure = failAt(Position{at.Line, at.Col}, message);
  errorAt.EndLine = at.EndLine;
  errorAt.EndCol = at.EndCol;
  return failure;
}

// Takes the message as it is and adds no "line, col" prefix; the place is then known only through
// errorAt.
support::Unexpected<support::Error> Parser::State::failWithin(ast::Span span, std::string message,
                                                              support::ErrorId id) const {
  errorAt = span;
  return support::Fail(std::move(message), id);
}

support::Unexpected<support::Error> Parser::State::unexpected(Type expected) const {
  return failFound(cur, Cat("expected ", TypeName(expected), ", got ", TypeName(cur.Type), " (",
                            Quote(cur.Literal), ")"));
}

support::Result<Token> Parser::State::expect(Type type) {
  if (cur.Type != type) {
    return unexpected(type);
  }
  // The token is moved out before advance overwrites cur. On a mismatch nothing is taken, so cur
  // still holds the token that the message names.
  Token taken = std::move(cur);
  advance();
  return taken;
}

support::Result<std::string_view> Parser::State::expectLiteral(Type type) {
  if (cur.Type != type) {
    return unexpected(type);
  }
  // Copies the view first, since advance replaces the token it is read from.
  const std::string_view literal = cur.Literal;
  advance();
  return literal;
}

support::Status Parser::State::checkNesting() const {
  if (nesting > kMaxNesting) {
    return failAt(cur, Cat("input nested too deeply (more than ", kMaxNesting, " levels)"));
  }
  return {};
}

// Measures condition_base plus the given height instead of the running nesting count. A sum equal
// to kMaxNesting still passes; one more fails at the given position.
support::Status Parser::State::checkHeight(Position at, int height) const {
  if (condition_base + height > kMaxNesting) {
    return failAt(at, Cat("input nested too deeply (more than ", kMaxNesting, " levels)"));
  }
  return {};
}

// ---- Episode ----

support::Result<std::unique_ptr<ast::Episode>> Parser::State::parse() {
  const Position start = here();
  if (auto at = expect(Type::kAt); !at) {
    return support::Fail(at.error());
  }
  // The type is tested as well as the word, so the quoted string in @"episode" is refused.
  if (cur.Type != Type::kIdent || cur.Literal != "episode") {
    return failFound(cur, Cat("expected 'episode', got ", Quote(cur.Literal)));
  }
  advance();
  auto episode = std::make_unique<ast::Episode>();
  auto key = expect(Type::kIdent);
  if (!key) {
    return support::Fail(key.error());
  }
  support::SetText(episode->BranchKey, key->Literal);
  auto title = expect(Type::kString);
  if (!title) {
    return support::Fail(title.error());
  }
  support::SetText(episode->Title, title->Literal);
  // Set before the "{" is taken, so the span covers the heading alone: @episode main:01 "T" {
  // gives 1:1 to 1:21.
  episode->At = spanFrom(start);
  if (auto open = expect(Type::kLbrace); !open) {
    return support::Fail(open.error());
  }
  if (auto body = parseBodyToBrace(*episode); !body) {
    return support::Fail(body.error());
  }
  return episode;
}

// A body also ends where the input does, so the closing brace is checked here. A parse that was
// stopped at a cut has no brace to find and skips the check.
support::Status Parser::State::parseBodyToBrace(ast::Episode& episode) {
  if (auto body = parseEpisodeBody(episode); !body) return body;
  // Whatever follows the closing brace is never read.
  if (!stopped && cur.Type != Type::kRbrace) return unexpected(Type::kRbrace);
  return {};
}

support::Status Parser::State::parseEpisodeBody(ast::Episode& episode) {
  GatheredStatements body;
  // Statements reach episode.Body only through this step, so both successful exits must call it;
  // an error return leaves them out.
  auto done = [&]() -> support::Status {
    body.AppendTo(episode.Body);
    return {};
  };
  while (!atBlockEnd()) {
    if (!cuts.empty() && atCut()) return done();
    if (atDirective("gate")) {
      // Tested before the second gate is read, so that the error points at its "@".
      if (episode.Gate) {
        return failAt(cur, "duplicate @gate block");
      }
      auto gate = parseGate();
      if (!gate) {
        return support::Fail(gate.error());
      }
      // The gate is stored beside the body and not in it; statements may still follow it. Inside a
      // nested block "@gate smile" is not caught here and reads as a character directive.
      episode.Gate = std::move(*gate);
      continue;
    }
    if (atDirective("ending")) {
      return failAt(cur, "standalone @ending is not allowed; use @gate { @end <type> }");
    }
    PARSER_TRY(appended, appendStatement(body.Stack()));
  }
  return done();
}

// ---- Blocks and statements ----

support::Result<ast::NodeList> Parser::State::parseBlock() {
  // Two counters guard a block: depth counts blocks alone, up to 50, and nesting counts the other
  // nested forms too. Depth is tested first, so its message wins when both are exceeded.
  NestingLevel block(depth);
  if (depth > kMaxBlockDepth) {
    return failAt(cur, Cat("maximum nesting depth exceeded (", kMaxBlockDepth, ")"));
  }
  NestingLevel level(nesting);
  if (auto deep = checkNesting(); !deep) {
    return support::Fail(deep.error());
  }
  GatheredStatements list;
  // Stops in front of the closing brace or the end of input without taking it; the caller has to
  // tell the two apart.
  while (!atBlockEnd()) {
    PARSER_TRY(appended, appendStatement(list.Stack()));
  }
  return list.Take();
}

// One statement of the source gives no node, one, or two. The node returned goes in first and
// pending second, which puts the show of a posed line ahead of its text.
support::Status Parser::State::appendStatement(ast::NodeList& list) {
  const Position start = here();
  PARSER_TRY(node, parseStatement());
  if (*node) {
    (*node)->At = spanFrom(start);
    list.push_back(std::move(*node));
  }
  if (pending) {
    // A posed line and its show share the one span of the source line.
    pending->At = spanFrom(start);
    // Moving from pending leaves it null, so the next statement does not append the line again.
    list.push_back(std::move(pending));
  }
  return {};
}

NodeResult Parser::State::parseStatement() {
  switch (cur.Type) {
    case Type::kAt:
      return parseDirective();
    case Type::kAmpersand:
      return parseConcurrentDirective();
    case Type::kIdent:
      // A name alone does not start a line; the token after it decides. "Alice:hello" arrives as
      // one identifier, just as "main:01" does, so it has no colon token and is skipped.
      if (peek.Type == Type::kColon) {
        return parseDialogue();
      }
      if (peek.Type == Type::kLbracket) {
        return parseDialogueWithExpr();
      }
      break;
    default:
      break;
  }
  // Stray words, numbers, strings and punctuation are skipped silently
  // (noted for diagnostics).
  skipStatementToken();
  // A null node is a success with nothing to append, not an error.
  return nullptr;
}

NodeResult Parser::State::parseDirective() {
  advance();  // the "@" or "&"
  // The token's type is not tested. For "@" directly before "}" the lookup fails, and
  // parseCharDirective then reports the name as '@}'.
  const std::optional<ast::Directive> directive = ast::FindDirective(cur.Literal);
  if (!directive) {
    if (cur.Literal == "on") {
      return failAt(cur,
                    "@on is not a DS directive \u2014 use @if (check.success) / @else inside "
                    "brave options");
    }
    // A name that is no directive is taken as a character. The lookup tells case apart, so "@BG
    // forest" shows a character named BG.
    return parseCharDirective();
  }
  switch (*directive) {
    case ast::Directive::kIf:
      return parseIf();
    case ast::Directive::kBg:
      return parseBackground();
    case ast::Directive::kCg:
      return parseCg();
    case ast::Directive::kSfx:
      return parseSfx();
    case ast::Directive::kText:
      return parseTextMessage();
    case ast::Directive::kMusic:
      return parseMusic();
    case ast::Directive::kTrick:
      return parseTrick();
    case ast::Directive::kPause:
      return parsePause();
    case ast::Directive::kPhone:
      return parsePhone();
    case ast::Directive::kChoice:
      return parseChoice();
    case ast::Directive::kSignal:
      return parseSignal();
    case ast::Directive::kMinigame:
      return parseMinigame();
    case ast::Directive::kAffection:
      return parseAffection();
    case ast::Directive::kButterfly:
      return parseButterfly();
    case ast::Directive::kAchievement:
      return parseAchievement();
    // These belong to their own constructs (a choice, an if, a check, the
    // gate, the episode), which read them there; as a statement they read
    // like any other name after "@".
    case ast::Directive::kOption:
    case ast::Directive::kElse:
    case ast::Directive::kGate:
    case ast::Directive::kNext:
    case ast::Directive::kEnd:
    case ast::Directive::kEpisode:
    case ast::Directive::kCheck:
      break;
  }
  return parseCharDirective();
}

NodeResult Parser::State::parseConcurrentDirective() {
  auto node = parseDirective();
  if (!node) {
    // "&NAME: text" is a dialogue line behind the prefix.
    if (node.error().Is(support::ErrorId::kUnexpectedColon)) {
      // The id is passed on with the longer message, so callers can still recognise the failure.
      return support::Fail(
          Cat(node.error().message(),
              " (hint: & prefix cannot be used with dialogue lines, remove the &)"),
          support::ErrorId::kUnexpectedColon);
    }
    return node;
  }
  if (*node) {
    // A node without the flag gives a null pointer and is returned unchanged.
    if (ast::HasConcurrent* flag = ast::ConcurrentOf(**node)) {
      flag->SetConcurrent(true);
    }
  }
  return node;
}

NodeResult Parser::State::parsePause() {
  advance();
  return std::make_unique<ast::PauseNode>();
}

// ---- Dialogue lines ----

std::unique_ptr<ast::Node> Parser::State::makeLine(std::string_view name, std::string_view text) {
  // Names are compared exactly: "Narrator" in mixed case becomes an ordinary dialogue line.
  if (name == "NARRATOR") {
    auto node = std::make_unique<ast::NarratorNode>();
    support::SetText(node->Text, text);
    return node;
  }
  // Both names give the same node, which does not keep the one that was written.
  if (name == "YOU" || name == "INNER_THOUGHT") {
    auto node = std::make_unique<ast::YouNode>();
    support::SetText(node->Text, text);
    return node;
  }
  auto node = std::make_unique<ast::DialogueNode>();
  support::SetText(node->Character, name);
  support::SetText(node->Text, text);
  return node;
}

NodeResult Parser::State::parseDialogue() {
  // The lexer stands just after the ":" held in peek.
  const std::string_view name = cur.Literal;
  // The name was copied out of cur beforehand, because takeLineText replaces cur and peek.
  return makeLine(name, takeLineText());
}

NodeResult Parser::State::parseDialogueWithExpr() {
  const std::string_view name = cur.Literal;
  // Shows use lower-case names: "Alice" becomes "alice". INNER_THOUGHT maps to "you", so it poses
  // the same character as YOU.
  std::string character = name == "INNER_THOUGHT" ? std::string("you") : support::ToLower(name);
  advance();  // the name
  advance();  // the "["
  if (cur.Type != Type::kIdent) {
    return failFound(cur, Cat("expected pose expression after '[', got ", TypeName(cur.Type), " (",
                              Quote(cur.Literal), ")"));
  }
  const std::string_view look = cur.Literal;
  advance();
  if (cur.Type != Type::kRbracket) {
    return failFound(cur, Cat("expected ']' after pose expression, got ", TypeName(cur.Type), " (",
                              Quote(cur.Literal), ")"));
  }
  // The colon is tested in peek while "]" stays in cur. Taking the "]" first would make the lexer
  // read the start of the text as a token, and takeLineText would lose it.
  if (peek.Type != Type::kColon) {
    return failFound(peek, Cat("expected ':' after ']', got ", TypeName(peek.Type), " (",
                               Quote(peek.Literal), ")"));
  }
  // One call can return only one node, so the line waits in pending until appendStatement places
  // it behind the show.
  pending = makeLine(name, takeLineText());
  auto show = std::make_unique<ast::CharShowNode>();
  show->Char = std::move(character);
  support::SetText(show->Look, look);
  return show;
}

// ---- Character directives ----

std::string_view Parser::State::takeTransition() {
  // Line ends do not count here, so peek is what keeps the "Bob" of a following "Bob: hi" or "Bob
  // [grin]: hi" from being read as a transition. An empty result means none was given.
  if (cur.Type != Type::kIdent || peek.Type == Type::kColon || peek.Type == Type::kLbracket) {
    return {};
  }
  const std::string_view transition = cur.Literal;
  advance();
  return transition;
}

NodeResult Parser::State::parseCharDirective() {
  const std::string_view name = cur.Literal;
  advance();
  if (cur.Type != Type::kIdent) {
    return failFound(cur, Cat("expected pose or 'bubble' after '@", name, "', got ",
                              TypeName(cur.Type), " (", Quote(cur.Literal), ")"));
  }
  // "bubble" is taken here before poses are considered, so it cannot be the name of a pose in this
  // form.
  if (cur.Literal == "bubble") {
    advance();
    return parseCharBubble(name);
  }
  auto show = std::make_unique<ast::CharShowNode>();
  support::SetText(show->Char, name);
  support::SetText(show->Look, cur.Literal);
  advance();
  support::SetText(show->Transition, takeTransition());
  return show;
}

NodeResult Parser::State::parseCharBubble(std::string_view name) {
  if (cur.Type == Type::kIdent && ast::Contains(ast::kValidBubbleTypes, cur.Literal)) {
    auto bubble = std::make_unique<ast::CharBubbleNode>();
    support::SetText(bubble->Char, name);
    support::SetText(bubble->BubbleType, cur.Literal);
    advance();
    return bubble;
  }
  // A wrong word is named in the message. When no word follows, the failure points at the next
  // token, which may stand on a later line.
  if (cur.Type == Type::kIdent) {
    return failAt(cur, Cat("invalid bubble type ", Quote(cur.Literal), " for @", name,
                           " (valid: ", ast::ListAll(ast::kValidBubbleTypes), ")"));
  }
  return failAt(cur, Cat("@", name, " bubble requires a type argument (one of: ",
                         ast::ListAll(ast::kValidBubbleTypes), ")"));
}

}  // namespace parser

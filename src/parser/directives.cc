// Scene and story directives. Each production starts with cur on its
// keyword; the "@" or "&" has been passed by the directive dispatch.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

#include "ast/keywords.h"
#include "parser/integer.h"
#include "parser/state.h"
#include "support/quote.h"
#include "support/strings.h"

namespace parser {

using support::Cat;
using support::Quote;
using token::Token;
using token::Type;
using token::TypeName;

namespace {

// The fewest options a choice may have, and the room its list starts with:
// most choices have exactly this many.
constexpr std::size_t kLeastOptions = 2;

}  // namespace

// An optional "set" may come before the name: "set park" and "park" both store park. A first word
// of "set" is therefore taken as that word, and a second identifier must follow.
NodeResult Parser::State::parseBackground() {
  advance();
  PARSER_TRY(name, expect(Type::kIdent));
  if (name->Literal == "set") {
    PARSER_TRY(real_name, expect(Type::kIdent));
    name = std::move(real_name);
  }
  auto node = std::make_unique<ast::BgSetNode>();
  support::SetText(node->Name, name->Literal);
  support::SetText(node->Transition, takeTransition());
  return node;
}

NodeResult Parser::State::parseCg() {
  advance();
  PARSER_TRY(name, expect(Type::kIdent));
  if (cur.Type != Type::kString) {
    return failAt(cur, Cat("@cg ", name->Literal, " requires a quoted content string"));
  }
  auto node = std::make_unique<ast::CgShowNode>();
  support::SetText(node->Name, name->Literal);
  support::SetText(node->Content, cur.Literal);
  advance();
  return node;
}

NodeResult Parser::State::parsePhone() {
  advance();
  PARSER_TRY(open, expect(Type::kLbrace));
  // Each message runs to the end of its line, so a one-line block could
  // never be closed; say so instead of failing later on the lost "}".
  if (!atBlockEnd() && cur.Line <= open->Line) {
    return failAt(cur,
                  "@phone must be written as a multiline block; put each @text from/to message "
                  "on its own line");
  }
  auto node = std::make_unique<ast::PhoneShowNode>();
  GatheredStatements body;
  while (true) {
    if (atBlockEnd()) {
      PARSER_TRY(close, expect(Type::kRbrace));
      node->Body = body.Take();
      return node;
    }
    if (!atDirective("text")) {
      return failAt(cur, "inside @phone block, only @text from/to is allowed");
    }
    // Taken on the "@", because parseTextMessage starts on the word after it and sets no span
    // itself.
    const Position start = here();
    advance();  // the "@"
    PARSER_TRY(message, parseTextMessage());
    (*message)->At = spanFrom(start);
    body.Stack().push_back(std::move(*message));
  }
}

// Reads "text from name: words" up to the end of the line. Each failure is placed on the token
// that was wrong, which for the colon is peek and not cur.
NodeResult Parser::State::parseTextMessage() {
  advance();
  if (cur.Type != Type::kIdent) {
    return failWithin(
        ast::Span{cur.Line, cur.Col, cur.EndLine, cur.EndCol},
        Cat("line ", cur.Line, ": expected direction (from/to), got ", TypeName(cur.Type)),
        foundId(cur));
  }
  if (cur.Literal != "from" && cur.Literal != "to") {
    return failFound(cur, Cat("@text direction must be 'from' or 'to', got ", Quote(cur.Literal)));
  }
  auto node = std::make_unique<ast::TextMessageNode>();
  support::SetText(node->Direction, cur.Literal);
  advance();
  if (cur.Type != Type::kIdent) {
    return failWithin(ast::Span{cur.Line, cur.Col, cur.EndLine, cur.EndCol},
                      Cat("line ", cur.Line, ": expected character name, got ", TypeName(cur.Type)),
                      foundId(cur));
  }
  // The colon is tested in peek and left in place: takeLineText below is called with cur still on
  // the name. The name has to be stored before that call moves the parser on.
  if (peek.Type != Type::kColon) {
    return failWithin(ast::Span{peek.Line, peek.Col, peek.EndLine, peek.EndCol},
                      Cat("line ", peek.Line, ": expected COLON after character in @text, got ",
                          TypeName(peek.Type)),
                      foundId(peek));
  }
  support::SetText(node->Char, cur.Literal);
  support::SetText(node->Content, takeLineText());
  return node;
}

NodeResult Parser::State::parseMusic() {
  advance();
  PARSER_TRY(name, expect(Type::kIdent));
  if (name->Literal == "stop") {
    return std::make_unique<ast::MusicStopNode>();
  }
  auto node = std::make_unique<ast::MusicSetNode>();
  support::SetText(node->Name, name->Literal);
  return node;
}

NodeResult Parser::State::parseSfx() {
  advance();
  PARSER_TRY(name, expect(Type::kIdent));
  auto node = std::make_unique<ast::SfxNode>();
  support::SetText(node->Name, name->Literal);
  return node;
}

NodeResult Parser::State::parseMinigame() {
  advance();
  PARSER_TRY(name, expect(Type::kIdent));
  PARSER_TRY(description, expect(Type::kString));
  auto node = std::make_unique<ast::MinigameNode>();
  support::SetText(node->Name, name->Literal);
  support::SetText(node->Description, description->Literal);
  return node;
}

NodeResult Parser::State::parseTrick() {
  advance();
  PARSER_TRY(type, expect(Type::kIdent));
  // Checked before the prompt is read, so a bad type is reported even when the prompt is missing
  // as well.
  if (!ast::Contains(ast::kValidTrickTypes, type->Literal)) {
    return failAt(*type, Cat("invalid @trick type ", Quote(type->Literal),
                             " (valid: ", ast::ListAll(ast::kValidTrickTypes), ")"));
  }
  PARSER_TRY(prompt, expect(Type::kString));
  auto node = std::make_unique<ast::TrickNode>();
  support::SetText(node->Type, type->Literal);
  support::SetText(node->Prompt, prompt->Literal);
  return node;
}

NodeResult Parser::State::parseAffection() {
  advance();
  PARSER_TRY(character, expect(Type::kIdent));
  // The sign is required: "+2" passes, while a plain "2" is another token type and fails. The text
  // is stored with its sign and isn't converted to a number.
  PARSER_TRY(delta, expect(Type::kSignedNumber));
  auto node = std::make_unique<ast::AffectionNode>();
  support::SetText(node->Char, character->Literal);
  support::SetText(node->Delta, delta->Literal);
  return node;
}

NodeResult Parser::State::parseButterfly() {
  advance();
  PARSER_TRY(description, expect(Type::kString));
  auto node = std::make_unique<ast::ButterflyNode>();
  support::SetText(node->Description, description->Literal);
  return node;
}

// ---- Choices ----

NodeResult Parser::State::parseChoice() {
  // Choices nest through brave options without passing a statement block.
  NestingLevel level(nesting);
  // The choice and its option each take a level, so a choice directly inside a brave option starts
  // two levels deeper than the choice around it.
  if (auto deep = checkNesting(); !deep) {
    return support::Unexpected(deep.error());
  }
  const Position keyword = here();
  advance();
  PARSER_TRY(open, skip(Type::kLbrace));
  auto node = std::make_unique<ast::ChoiceNode>();
  node->Options.reserve(kLeastOptions);
  while (true) {
    if (atBlockEnd()) {
      // The count is complete only here, so the error goes back to the saved keyword: a block with
      // one option fails, with two it passes.
      if (node->Options.size() < kLeastOptions) {
        return failAt(keyword, "@choice block requires at least 2 @option entries");
      }
      PARSER_TRY(close, skip(Type::kRbrace));
      return node;
    }
    if (!atDirective("option")) {
      return failAt(cur, "@choice block may only contain @option entries");
    }
    PARSER_TRY(option, parseOption());
    node->Options.push_back(std::move(*option));
  }
}

// Reads "@option id mode "text" { body }". The heading parts are stored as they are read, in that
// fixed order, and the mode then decides which of two routines parses the body. Both stop before
// the "}", which is consumed here.
support::Result<ast::OptionNode> Parser::State::parseOption() {
  NestingLevel level(nesting);
  if (auto deep = checkNesting(); !deep) {
    return support::Unexpected(deep.error());
  }
  ast::OptionNode option;
  const Position start = here();
  advance();  // "@"
  advance();  // "option"
  PARSER_TRY(id, expectLiteral(Type::kIdent));
  support::SetText(option.ID, *id);
  PARSER_TRY(mode, expectLiteral(Type::kIdent));
  support::SetText(option.Mode, *mode);
  PARSER_TRY(text, expectLiteral(Type::kString));
  support::SetText(option.Text, *text);
  option.At = spanFrom(start);  // the heading: the body has spans of its own
  PARSER_TRY(open, skip(Type::kLbrace));
  if (option.Mode == "brave") {
    PARSER_TRY(body, parseBraveBody(option));
  } else {
    PARSER_TRY(body, parseBlock());
    option.Body = std::move(*body);
  }
  PARSER_TRY(close, skip(Type::kRbrace));
  return option;
}

// Works like a statement block that also accepts "check { ... }", written without an "@". The
// check goes into option.Check and the rest into Body, so where the check stood among the
// statements isn't kept. Stops at the "}" and leaves it for parseOption.
support::Status Parser::State::parseBraveBody(ast::OptionNode& option) {
  GatheredStatements body;
  while (!atBlockEnd()) {
    if (cur.Type == Type::kIdent && cur.Literal == "check") {
      advance();
      // parseCheckBlock starts after the "{" and consumes the "}" itself, unlike parseBraveBody,
      // so no closing skip belongs here.
      PARSER_TRY(open, skip(Type::kLbrace));
      PARSER_TRY(check, parseCheckBlock());
      option.Check = std::move(*check);
      continue;
    }
    PARSER_TRY(appended, appendStatement(body.Stack()));
  }
  option.Body = body.Take();
  return {};
}

// Reads "key: value" pairs until the end of the block. For "dc: 12 attr: wit" it stores 12 and
// wit. Neither key is required: a missing one leaves its field as the new CheckBlock has it, and a
// repeated key overwrites.
support::Result<ast::CheckBlock> Parser::State::parseCheckBlock() {
  ast::CheckBlock check;
  while (!atBlockEnd()) {
    if (cur.Type != Type::kIdent) {
      advance();
      continue;
    }
    const std::string_view key = cur.Literal;
    advance();
    PARSER_TRY(colon, expect(Type::kColon));
    if (key == "dc") {
      PARSER_TRY(number, expect(Type::kNumber));
      auto value = ParseInteger(number->Literal, support::Sign::kOptional);
      if (!value) {
        return failAt(*number, Cat("invalid dc value ", Quote(number->Literal)));
      }
      check.DC = *value;
    } else if (key == "attr") {
      PARSER_TRY(attr, expect(Type::kIdent));
      support::SetText(check.Attr, attr->Literal);
    } else {
      // Exactly one token is passed. The rest of a longer value is read as further pairs or stray
      // tokens.
      advance();  // the value of a key this block does not know
    }
  }
  PARSER_TRY(close, expect(Type::kRbrace));
  return check;
}

// ---- Signals ----

NodeResult Parser::State::parseSignal() {
  advance();
  if (cur.Type != Type::kIdent) {
    return failFound(cur, Cat("expected signal kind after '@signal' (one of: ",
                              ast::ListAll(ast::kValidSignalKinds), "), got ", TypeName(cur.Type),
                              " (", Quote(cur.Literal), ")"));
  }
  if (!ast::Contains(ast::kValidSignalKinds, cur.Literal)) {
    return failAt(cur, Cat("invalid signal kind ", Quote(cur.Literal),
                           " (valid: ", ast::ListAll(ast::kValidSignalKinds), ")"));
  }
  auto node = std::make_unique<ast::SignalNode>();
  support::SetText(node->Kind, cur.Literal);
  advance();
  // Other kinds share the path below and take an event name, quoted or bare. parseSignalInt relies
  // on Kind being set and cur being past it.
  if (node->Kind == "int") {
    return parseSignalInt(std::move(node));
  }
  if (cur.Type != Type::kString && cur.Type != Type::kIdent) {
    return failFound(cur, Cat("expected event name after '@signal mark', got ", TypeName(cur.Type),
                              " (", Quote(cur.Literal), ")"));
  }
  support::SetText(node->Event, cur.Literal);
  advance();
  return node;
}

// Takes over a node whose Kind is set, with cur on the variable name. "hp = -5" stores Op "=" and
// Value -5; "hp +3" stores "+" and 3; "hp -2" stores "-" and 2. So with "=" the value carries its
// sign, and in the other two forms Op does.
NodeResult Parser::State::parseSignalInt(std::unique_ptr<ast::SignalNode> node) {
  if (cur.Type != Type::kIdent) {
    return failFound(cur, Cat("expected variable name after '@signal int', got ",
                              TypeName(cur.Type), " (", Quote(cur.Literal), ")"));
  }
  support::SetText(node->Name, cur.Literal);
  advance();
  // Refers to the string inside the node, so the node must stay in place while messages may still
  // be built from it.
  const std::string& name = node->Name;

  if (cur.Type == Type::kAssign) {
    advance();
    if (cur.Type != Type::kNumber && cur.Type != Type::kSignedNumber) {
      return failFound(cur, Cat("expected integer literal after '@signal int ", name, " =', got ",
                                TypeName(cur.Type), " (", Quote(cur.Literal), ")"));
    }
    const Token number = std::move(cur);
    advance();
    // "3.5" arrives as the number 3 and then a dot, so the number alone would parse as 3. The dot
    // must be looked for first, and the error is put on the saved number.
    if (cur.Type == Type::kDot) {
      return failAt(number, Cat("'@signal int ", name, " = ...' requires an integer literal; ",
                                Quote(Cat(number.Literal, ".")), " looks like a float"));
    }
    auto value = ParseInteger(number.Literal, support::Sign::kOptional);
    if (!value) {
      return failAt(number, Cat("invalid integer ", Quote(number.Literal), " in '@signal int ",
                                name, " = ...': ", value.error().message()));
    }
    node->Op = std::string(1, '=');
    node->Value = *value;
    return node;
  }

  if (cur.Type == Type::kSignedNumber) {
    const Token number = std::move(cur);
    advance();
    auto value = ParseInteger(number.Literal, support::Sign::kRequired);
    // The node keeps the magnitude, which the most negative value lacks.
    if (value && *value == std::numeric_limits<std::int64_t>::min()) {
      // -9223372036854775808 has no positive counterpart in 64 bits, so negating it below would
      // overflow. Replacing the value with a failure sends it through the same error report as any
      // other bad number.
      value = support::Fail(Cat("parsing ", Quote(number.Literal), ": value out of range"));
    }
    if (!value) {
      return failAt(number, Cat("invalid signed integer ", Quote(number.Literal),
                                " in '@signal int ", name, " ...': ", value.error().message()));
    }
    // Must come before Op is chosen: the test there is for greater than zero, so a zero would be
    // stored as "-" with 0.
    if (*value == 0) {
      return failAt(
          number, Cat("'@signal int ", name, " +0' or '-0' is meaningless; use '@signal int ", name,
                      " = 0' to assign"));
    }
    node->Op = std::string(1, *value > 0 ? '+' : '-');
    node->Value = *value > 0 ? *value : -*value;
    return node;
  }

  // A sign set apart from its digit arrives as an illegal token holding just the sign. It gets a
  // message of its own because the general one below would ask for "+N" without saying that the
  // space is the trouble.
  if (cur.Type == Type::kIllegal && (cur.Literal == "+" || cur.Literal == "-")) {
    const std::string_view sign = cur.Literal;
    return failAt(cur, Cat("'@signal int ", name, " ", sign,
                           "...': no whitespace allowed between sign and digit (write '", sign,
                           "1' or '", sign, "2', not '", sign, " 1')"));
  }
  return failFound(cur, Cat("expected '=', '+N', or '-N' after '@signal int ", name, "', got ",
                            TypeName(cur.Type), " (", Quote(cur.Literal), ")"));
}

// ---- Achievements ----

NodeResult Parser::State::parseAchievement() {
  const Position start = here();
  advance();
  if (cur.Type != Type::kIdent) {
    return failFound(cur, Cat("expected achievement id after '@achievement', got ",
                              TypeName(cur.Type), " (", Quote(cur.Literal), ")"));
  }
  auto node = std::make_unique<ast::AchievementNode>();
  support::SetText(node->ID, cur.Literal);
  advance();
  if (cur.Type != Type::kLbrace) {
    return failAt(cur, Cat("@achievement ", node->ID,
                           " requires a block with name / rarity / description fields"));
  }
  advance();
  // These flags catch repeated keys; missing ones are found after the block by looking for empty
  // fields.
  bool seen_name = false;
  bool seen_rarity = false;
  bool seen_description = false;
  while (!atBlockEnd()) {
    if (cur.Type != Type::kIdent) {
      return failFound(cur, Cat("expected achievement field key, got ", TypeName(cur.Type), " (",
                                Quote(cur.Literal), ")"));
    }
    // The key is kept whole because cur moves on to the colon and the value while the code below
    // still needs the key's text.
    const Token key = std::move(cur);
    // Null stands for an unknown key. It isn't reported until the colon has been read, so "color
    // red" fails for the missing colon and "color: red" as an unknown field.
    bool* seen = key.Literal == "name"          ? &seen_name
                 : key.Literal == "rarity"      ? &seen_rarity
                 : key.Literal == "description" ? &seen_description
                                                : nullptr;
    if (seen != nullptr && *seen) {
      return failAt(key, Cat("duplicate achievement field ", Quote(key.Literal)));
    }
    advance();
    PARSER_TRY(colon, expect(Type::kColon));
    if (seen == nullptr) {
      return failAt(cur, Cat("unknown achievement field ", Quote(key.Literal),
                             " (expected name, rarity, or description)"));
    }
    *seen = true;
    if (key.Literal == "name") {
      if (cur.Type != Type::kString) {
        return failAt(cur, "achievement name must be a quoted string");
      }
      support::SetText(node->Name, cur.Literal);
    } else if (key.Literal == "rarity") {
      if (cur.Type != Type::kIdent) {
        return failAt(cur, "achievement rarity must be an identifier");
      }
      if (!ast::Contains(ast::kValidRarities, cur.Literal)) {
        return failAt(cur, Cat("invalid rarity ", Quote(cur.Literal), " (must be ",
                               ast::ListAlternatives(ast::kValidRarities), ")"));
      }
      support::SetText(node->Rarity, cur.Literal);
    } else {
      if (cur.Type != Type::kString) {
        return failAt(cur, "achievement description must be a quoted string");
      }
      support::SetText(node->Description, cur.Literal);
    }
    advance();
  }
  PARSER_TRY(close, expect(Type::kRbrace));
  // The pairs hold references to the node's strings, so no text is copied. Fields are tested in
  // the order name, rarity, description, and the first empty one is reported. A name given as an
  // empty quoted string counts as missing, since the test looks at the text and not at the seen
  // flags.
  for (const auto& [value, field] : {std::pair<const std::string&, const char*>{node->Name, "name"},
                                     {node->Rarity, "rarity"},
                                     {node->Description, "description"}}) {
    if (value.empty()) {
      return failWithin(spanFrom(start), Cat("achievement ", Quote(node->ID),
                                             ": missing required field '", field, "'"));
    }
  }
  return node;
}

}  // namespace parser

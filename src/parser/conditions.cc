// "@if" with its else forms, condition expressions, and the "@gate" block.
#include <algorithm>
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

// Most MAX and MIN calls take two or three arguments.
constexpr std::size_t kTypicalAggregateArguments = 3;

// parseSimplePrimary uses this to tell a comparison from a flag, and finishComparison to check the
// operator. A type added here needs a case in operatorLiteral too, or the comparison would be
// stored with an empty Op.
bool isComparisonOp(Type type) {
  switch (type) {
    case Type::kEq:
    case Type::kNeq:
    case Type::kGt:
    case Type::kGte:
    case Type::kLt:
    case Type::kLte:
      return true;
    default:
      return false;
  }
}

std::string_view operatorLiteral(Type type) {
  switch (type) {
    case Type::kEq:
      return "==";
    case Type::kNeq:
      return "!=";
    case Type::kGt:
      return ">";
    case Type::kGte:
      return ">=";
    case Type::kLt:
      return "<";
    case Type::kLte:
      return "<=";
    default:
      return "";
  }
}

// The "(" in peek is part of the test, so a bare MAX or MIN stays an ordinary name: in "MAX >= 3"
// it is a value called MAX. Both tokens are looked at without being consumed, so callers must ask
// before they advance past the word.
bool isAggregateStart(const Token& cur, const Token& peek) {
  return cur.Type == Type::kIdent && (cur.Literal == "MAX" || cur.Literal == "MIN") &&
         peek.Type == Type::kLparen;
}

}  // namespace

// ---- If ----

NodeResult Parser::State::parseIf() {
  // An "@else @if" chain nests one IfNode inside the next without passing a
  // statement block, so each link is a level of its own.
  NestingLevel level(nesting);
  if (auto deep = checkNesting(); !deep) {
    return support::Unexpected(deep.error());
  }
  advance();  // "if"
  auto node = std::make_unique<ast::IfNode>();
  PARSER_TRY(condition, parseCondition());
  node->Condition = std::move(*condition);
  PARSER_TRY(open, skip(Type::kLbrace));
  PARSER_TRY(then_branch, parseBlock());
  node->Then = std::move(*then_branch);
  PARSER_TRY(close, skip(Type::kRbrace));
  if (!atDirective("else")) {
    return node;
  }
  advance();  // "@"
  advance();  // "else"
  // In "@if (a) {..} @else @if (b) {..} @else {..}" the inner parseIf takes the last else, so Else
  // of a holds one node, the IfNode for b, and the final block belongs to b.
  if (atDirective("if")) {
    // Taken while cur is still on the "@". parseIf sets no span on the node it returns, so this
    // caller has to fill in At, and it starts at the "@" of the chained "@if".
    const Position start = here();
    advance();  // "@"
    PARSER_TRY(chained, parseIf());
    (*chained)->At = spanFrom(start);
    node->Else.push_back(std::move(*chained));
    return node;
  }
  PARSER_TRY(else_open, skip(Type::kLbrace));
  PARSER_TRY(else_branch, parseBlock());
  node->Else = std::move(*else_branch);
  PARSER_TRY(else_close, skip(Type::kRbrace));
  return node;
}

// ---- Conditions ----

support::Result<std::unique_ptr<ast::Condition>> Parser::State::parseCondition() {
  PARSER_TRY(open, skip(Type::kLparen));
  condition_base = nesting;
  PARSER_TRY(parsed, parseOr());
  PARSER_TRY(close, skip(Type::kRparen));
  return std::move(parsed->condition);
}

namespace {

// Joins two subtrees under one operator. The height is that of the taller side plus one: for "a &&
// b && c" the first join gives max(1, 1) + 1 = 2 and the second max(2, 1) + 1 = 3. The span goes
// by the two sides, so in "(a || b) && c" it starts at a, not at the parenthesis.
ParsedCondition makeCompound(std::string_view op, ParsedCondition left, ParsedCondition right) {
  auto compound = std::make_unique<ast::CompoundCondition>();
  support::SetText(compound->Op, op);
  // Has to come before the moves below: once the two conditions are moved from they are null, and
  // At can't be read through them.
  compound->At = ast::Span{left.condition->At.Line, left.condition->At.Col,
                           right.condition->At.EndLine, right.condition->At.EndCol};
  const int height = std::max(left.height, right.height) + 1;
  compound->Left = std::move(left.condition);
  compound->Right = std::move(right.condition);
  return ParsedCondition{std::move(compound), height};
}

}  // namespace

// Loops over operands read by parseAnd, which makes "&&" bind tighter and "||" group to the left:
// "a || b && c" becomes a || (b && c), and "a || b || c" becomes (a || b) || c. With no "||" the
// operand is passed through and no node is added.
support::Result<ParsedCondition> Parser::State::parseOr() {
  PARSER_TRY(left, parseAnd());
  ParsedCondition result = std::move(*left);
  while (cur.Type == Type::kOr) {
    const Position op = here();
    advance();
    PARSER_TRY(right, parseAnd());
    result = makeCompound("||", std::move(result), std::move(*right));
    // A long chain can make the tree one level taller per operator while nesting stays the same,
    // because the loop doesn't recurse. Nesting checks alone would miss that, so the height is
    // tested after each join.
    if (auto deep = checkHeight(op, result.height); !deep) {
      return support::Unexpected(deep.error());
    }
  }
  return result;
}

support::Result<ParsedCondition> Parser::State::parseAnd() {
  PARSER_TRY(left, parsePrimary());
  ParsedCondition result = std::move(*left);
  while (cur.Type == Type::kAnd) {
    const Position op = here();
    advance();
    PARSER_TRY(right, parsePrimary());
    result = makeCompound("&&", std::move(result), std::move(*right));
    if (auto deep = checkHeight(op, result.height); !deep) {
      return support::Unexpected(deep.error());
    }
  }
  return result;
}

// Parentheses recurse; everything else is a leaf of the condition tree and
// lives in its own function so that the recursive path keeps small frames.
support::Result<ParsedCondition> Parser::State::parsePrimary() {
  if (cur.Type == Type::kLparen) {
    return parseGroup();
  }
  return parseSimplePrimary();
}

// Parentheses leave no node behind: the inner tree and its height are returned unchanged, so
// "((a))" has height 1. They do cost recursion, so each pair counts as a nesting level, checked
// before parseOr is entered again.
support::Result<ParsedCondition> Parser::State::parseGroup() {
  NestingLevel level(nesting);
  if (auto deep = checkNesting(); !deep) {
    return support::Unexpected(deep.error());
  }
  advance();
  PARSER_TRY(inner, parseOr());
  PARSER_TRY(close, skip(Type::kRparen));
  return inner;
}

// Tells the leaves apart by cur and peek: a dotted name is a check, affection or choice form, and
// a bare name is a flag unless a comparison operator follows. Forms handed to parseComparison are
// recognized before anything is consumed, because parseOperand has to see their first token again.
support::Result<ParsedCondition> Parser::State::parseSimplePrimary() {
  switch (cur.Type) {
    case Type::kString:
      return failAt(cur,
                    "string literal not allowed as condition; supported types: choice, flag, "
                    "comparison, compound, check");
    case Type::kNumber:
    case Type::kSignedNumber:
      return parseComparison();
    case Type::kIdent:
      break;
    default:
      return failFound(
          cur, Cat("expected condition, got ", TypeName(cur.Type), " (", Quote(cur.Literal), ")"));
  }

  const Position start = here();
  if (peek.Type == Type::kDot) {
    // "check" and "affection" are taken first, so in the dotted form neither can name a choice
    // option.
    if (cur.Literal == "check") {
      advance();
      advance();
      if (cur.Type != Type::kIdent) {
        return failFound(cur, Cat("expected identifier after 'check.', got ", TypeName(cur.Type),
                                  " (", Quote(cur.Literal), ")"));
      }
      if (!ast::Contains(ast::kValidCheckResults, cur.Literal)) {
        return failFound(
            cur, Cat("check.<result> must be ",
                     ast::ListAlternatives(ast::kValidCheckResults, ast::ListQuotes::kSingle),
                     ", got ", Quote(cur.Literal)));
      }
      auto check = std::make_unique<ast::CheckCondition>();
      support::SetText(check->Result, cur.Literal);
      advance();
      check->At = spanFrom(start);
      return ParsedCondition{std::move(check), 1};
    }
    if (cur.Literal == "affection") {
      return parseComparison();
    }
    const std::string_view option = cur.Literal;
    advance();
    advance();
    if (cur.Type != Type::kIdent) {
      return failFound(cur, Cat("expected identifier after '.', got ", TypeName(cur.Type), " (",
                                Quote(cur.Literal), ")"));
    }
    if (!ast::Contains(ast::kValidChoiceResults, cur.Literal)) {
      return failFound(
          cur, Cat("choice condition result must be ",
                   ast::ListAlternatives(ast::kValidChoiceResults, ast::ListQuotes::kSingle),
                   ", got ", Quote(cur.Literal)));
    }
    auto choice = std::make_unique<ast::ChoiceCondition>();
    support::SetText(choice->Option, option);
    support::SetText(choice->Result, cur.Literal);
    advance();
    choice->At = spanFrom(start);
    return ParsedCondition{std::move(choice), 1};
  }
  if (isAggregateStart(cur, peek)) {
    return parseComparison();
  }
  const std::string_view name = cur.Literal;
  advance();
  // The name is already consumed here, so the left operand is filled in by hand just as
  // parseSimpleOperand does for a bare name, and its height of 1 is passed along.
  if (isComparisonOp(cur.Type)) {
    auto comparison = std::make_unique<ast::ComparisonCondition>();
    comparison->Left.Kind = std::string_view("value");
    support::SetText(comparison->Left.Name, name);
    return finishComparison(std::move(comparison), start, 1);
  }
  auto flag = std::make_unique<ast::FlagCondition>();
  support::SetText(flag->Name, name);
  flag->At = spanFrom(start);
  return ParsedCondition{std::move(flag), 1};
}

support::Result<ParsedCondition> Parser::State::parseComparison() {
  const Position start = here();
  auto comparison = std::make_unique<ast::ComparisonCondition>();
  PARSER_TRY(left_height, parseOperand(comparison->Left));
  return finishComparison(std::move(comparison), start, *left_height);
}

// Expects cur on the operator and start at the left operand. A comparison is one taller than its
// taller operand: "hp >= 3" is max(1, 1) + 1 = 2, "MAX(a, b) > 3" is max(2, 1) + 1 = 3. One
// operator is read, so the second "<" of "a < b < c" stays for the caller.
support::Result<ParsedCondition> Parser::State::finishComparison(
    std::unique_ptr<ast::ComparisonCondition> comparison, Position start, int left_height) {
  if (!isComparisonOp(cur.Type)) {
    return failFound(cur, Cat("expected comparison operator (>=, <=, >, <, ==, !=), got ",
                              TypeName(cur.Type), " (", Quote(cur.Literal), ")"));
  }
  support::SetText(comparison->Op, operatorLiteral(cur.Type));
  advance();
  PARSER_TRY(right_height, parseOperand(comparison->Right));
  const int height = std::max(left_height, *right_height) + 1;
  comparison->At = spanFrom(start);
  return ParsedCondition{std::move(comparison), height};
}

// Fills the operand it is given and returns its height. parseAggregate calls back into it for
// arguments, which is how MAX and MIN nest.
support::Result<int> Parser::State::parseOperand(ast::ComparisonOperand& operand) {
  if (isAggregateStart(cur, peek)) {
    return parseAggregate(operand);
  }
  return parseSimpleOperand(operand);
}

support::Result<int> Parser::State::parseSimpleOperand(ast::ComparisonOperand& operand) {
  if (cur.Type == Type::kNumber || cur.Type == Type::kSignedNumber) {
    // Moved out before advance replaces cur, because the error below still needs the token's text
    // and place.
    const Token number = std::move(cur);
    advance();
    auto value = ParseInteger(number.Literal, support::Sign::kOptional);
    if (!value) {
      return failAt(number, Cat("invalid integer literal ", Quote(number.Literal)));
    }
    operand.Kind = std::string_view("literal");
    operand.Value = *value;
    return 1;
  }
  if (cur.Type == Type::kIdent && cur.Literal == "affection" && peek.Type == Type::kDot) {
    advance();
    advance();
    if (cur.Type != Type::kIdent) {
      return failFound(cur, Cat("expected character id after 'affection.', got ",
                                TypeName(cur.Type), " (", Quote(cur.Literal), ")"));
    }
    operand.Kind = std::string_view("affection");
    support::SetText(operand.Char, cur.Literal);
    advance();
    return 1;
  }
  if (cur.Type == Type::kIdent) {
    operand.Kind = std::string_view("value");
    support::SetText(operand.Name, cur.Literal);
    advance();
    return 1;
  }
  return failFound(cur,
                   Cat("expected operand (literal, affection.<char>, MAX(...), MIN(...), or bare "
                       "value name), got ",
                       TypeName(cur.Type), " (", Quote(cur.Literal), ")"));
}

// Callers have seen isAggregateStart hold, so cur is MAX or MIN and "(" is next. The height is the
// tallest argument plus one: in "MAX(a, MIN(b, c))" MIN has 1 + 1 = 2 and MAX has 2 + 1 = 3.
support::Result<int> Parser::State::parseAggregate(ast::ComparisonOperand& operand) {
  NestingLevel level(nesting);
  if (auto deep = checkNesting(); !deep) {
    return support::Unexpected(deep.error());
  }
  const Position keyword = here();
  const bool is_max = cur.Literal == "MAX";
  advance();
  PARSER_TRY(open, skip(Type::kLparen));
  operand.Kind = is_max ? std::string_view("max") : std::string_view("min");
  // Room for the usual two or three arguments, so the list is allocated once.
  operand.Args.reserve(kTypicalAggregateArguments);
  int height = 0;
  while (true) {
    // Read in place: an argument's own arguments are another list, so
    // this one does not grow while the argument is read.
    PARSER_TRY(argument_height, parseOperand(operand.Args.emplace_back()));
    height = std::max(height, *argument_height);
    if (cur.Type != Type::kComma) {
      break;
    }
    advance();
  }
  PARSER_TRY(close, skip(Type::kRparen));
  // The count is complete only here, so the error is placed at the keyword saved at the start.
  // "MAX(a)" ends up here; "MAX()" has failed already, as ")" is no operand.
  if (operand.Args.size() < 2) {
    return failAt(keyword, Cat(is_max ? "MAX" : "MIN", "(...) requires at least 2 arguments, got ",
                               operand.Args.size()));
  }
  return height + 1;
}

// ---- Gate ----

support::Result<ast::GateBlock> Parser::State::parseGate() {
  const Position start = here();
  advance();  // "@"
  advance();  // "gate"
  ast::GateBlock gate;
  gate.At = spanFrom(start);  // the heading: routes have spans of their own
  PARSER_TRY(open, expect(Type::kLbrace));
  // Each route is written inside the one before it (an "else" object), so
  // the routes count against the nesting bound like an else-if chain.
  NestingLevels routes(nesting);
  while (!atBlockEnd()) {
    if (atDirective("if") || atDirective("else") || atDirective("next") || atDirective("end")) {
      routes.Add();
      if (auto deep = checkNesting(); !deep) {
        return support::Unexpected(deep.error());
      }
    }
    if (atDirective("if")) {
      PARSER_TRY(route, parseConditionalRoute());
      gate.Routes.push_back(std::move(*route));
    } else if (atDirective("else")) {
      PARSER_TRY(route, parseElseRoute());
      gate.Routes.push_back(std::move(*route));
    } else if (atDirective("next") || atDirective("end")) {
      PARSER_TRY(leaf, parseLeaf());
      // Copied out first: the braces below are evaluated left to right, so by the third field the
      // leaf has been moved from.
      const ast::Span at = (*leaf)->At;
      gate.Routes.push_back(ast::GateRoute{nullptr, std::move(*leaf), at});
    } else {
      // Unknown words and tokens inside a gate are passed without a message.
      advance();
    }
  }
  // Tested before the "}" is consumed, so the error lands on the token that ended the block. A
  // block holding nothing but unknown tokens counts as empty too.
  if (gate.Routes.empty()) {
    return failAt(cur, "@gate block has no routes");
  }
  PARSER_TRY(close, expect(Type::kRbrace));
  return gate;
}

support::Result<ast::GateRoute> Parser::State::parseConditionalRoute() {
  const Position start = here();
  advance();  // "@"
  advance();  // "if"
  PARSER_TRY(condition, parseCondition());
  PARSER_TRY(colon, expect(Type::kColon));
  PARSER_TRY(leaf, parseLeaf());
  return ast::GateRoute{std::move(*condition), std::move(*leaf), spanFrom(start)};
}

support::Result<ast::GateRoute> Parser::State::parseElseRoute() {
  const Position start = here();
  advance();  // "@"
  advance();  // "else"
  if (atDirective("if")) {
    PARSER_TRY(route, parseConditionalRoute());
    // Widens the span to include the "@else". The route itself is the same flat entry a plain
    // "@if" gives; unlike in parseIf, nothing is nested.
    route->At = spanFrom(start);
    return route;
  }
  PARSER_TRY(colon, expect(Type::kColon));
  PARSER_TRY(leaf, parseLeaf());
  return ast::GateRoute{nullptr, std::move(*leaf), spanFrom(start)};
}

// Reads "@next target" or "@end type", with cur on the "@". The end type is checked against
// kValidEndTypes, while any identifier passes as a target. The span is set on the leaf, where
// parseGate picks it up for a route that has no condition.
support::Result<std::unique_ptr<ast::GateLeaf>> Parser::State::parseLeaf() {
  const Position start = here();
  PARSER_TRY(at, expect(Type::kAt));
  PARSER_TRY(keyword, expect(Type::kIdent));
  if (keyword->Literal == "end") {
    if (cur.Type != Type::kIdent) {
      return failFound(cur, Cat("expected ending type after '@end', got ", TypeName(cur.Type), " (",
                                Quote(cur.Literal), ")"));
    }
    if (!ast::Contains(ast::kValidEndTypes, cur.Literal)) {
      return failAt(cur, Cat("invalid @end type ", Quote(cur.Literal),
                             " (must be one of: ", ast::ListAll(ast::kValidEndTypes), ")"));
    }
    auto leaf = std::make_unique<ast::EndLeaf>();
    support::SetText(leaf->Type, cur.Literal);
    advance();
    leaf->At = spanFrom(start);
    return leaf;
  }
  if (keyword->Literal == "next") {
    PARSER_TRY(target, expect(Type::kIdent));
    auto leaf = std::make_unique<ast::NextLeaf>();
    support::SetText(leaf->Target, target->Literal);
    leaf->At = spanFrom(start);
    return leaf;
  }
  return failFound(*keyword,
                   Cat("expected 'next' or 'end' inside @gate, got ", Quote(keyword->Literal)));
}

}  // namespace parser

#include "lexer/lexer.h"

#include <utility>

#include "support/strings.h"
#include "support/unicode.h"
#include "support/utf8.h"

namespace lexer {

using token::Token;
using token::Type;

bool IsBlank(char32_t code_point) {
  return code_point == ' ' || code_point == '\t' || code_point == '\r';
}

bool IsIdentStart(char32_t code_point) {
  return code_point == '_' || support::IsLetter(code_point);
}

bool IsIdentContinue(char32_t code_point) {
  return code_point == '_' || code_point == '-' || code_point == '/' ||
         support::IsLetter(code_point) || support::IsDecimalDigit(code_point);
}

Lexer::Lexer(std::string_view utf8_source) : src_(support::DecodeUtf8(utf8_source)) {}

Lexer::Lexer(std::u32string code_points) : src_(std::move(code_points)) {}

void Lexer::advance() {
  if (atEnd()) {
    return;
  }
  if (src_[pos_] == '\n') {
    ++line_;
    col_ = 1;
  } else {
    ++col_;
  }
  ++pos_;
}

void Lexer::skipSpaces() {
  while (!atEnd() && IsBlank(src_[pos_])) {
    advance();
  }
}

Token Lexer::makeToken(Type type, std::string literal, std::int64_t line, std::int64_t col) const {
  return Token{type, std::move(literal), line, col};
}

std::string Lexer::textOf(std::size_t begin, std::size_t end) const {
  std::string out;
  out.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    const char32_t c = src_[i];
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      support::AppendUtf8(out, c);
    }
  }
  return out;
}

Token Lexer::NextToken() {
  skipSpaces();
  if (atEnd()) {
    return makeToken(Type::kEof, "", line_, col_);
  }
  const std::int64_t line = line_;
  const std::int64_t col = col_;
  const char32_t c = src_[pos_];
  const char32_t next = peekAt(1);

  // Single-character punctuation.
  Type single = Type::kIllegal;
  switch (c) {
    case '\n':
      single = Type::kNewline;
      break;
    case '@':
      single = Type::kAt;
      break;
    case '{':
      single = Type::kLbrace;
      break;
    case '}':
      single = Type::kRbrace;
      break;
    case '[':
      single = Type::kLbracket;
      break;
    case ']':
      single = Type::kRbracket;
      break;
    case '(':
      single = Type::kLparen;
      break;
    case ')':
      single = Type::kRparen;
      break;
    case '.':
      single = Type::kDot;
      break;
    case ':':
      single = Type::kColon;
      break;
    case ',':
      single = Type::kComma;
      break;
    default:
      break;
  }
  if (single != Type::kIllegal) {
    advance();
    return makeToken(single, std::string(1, static_cast<char>(c)), line, col);
  }

  if (c == '"') {
    return readString(line, col);
  }
  if (c == '/' && next == '/') {
    return readComment(line, col);
  }

  // Operators: a two-character form when the second character fits,
  // otherwise the one-character form where there is one.
  Type pair = Type::kIllegal;
  Type lone = Type::kIllegal;
  switch (c) {
    case '>':
      pair = next == '=' ? Type::kGte : Type::kIllegal;
      lone = Type::kGt;
      break;
    case '<':
      pair = next == '=' ? Type::kLte : Type::kIllegal;
      lone = Type::kLt;
      break;
    case '=':
      pair = next == '=' ? Type::kEq : Type::kIllegal;
      lone = Type::kAssign;
      break;
    case '!':
      pair = next == '=' ? Type::kNeq : Type::kIllegal;
      break;
    case '&':
      pair = next == '&' ? Type::kAnd : Type::kIllegal;
      lone = Type::kAmpersand;
      break;
    case '|':
      pair = next == '|' ? Type::kOr : Type::kIllegal;
      break;
    default:
      break;
  }
  if (pair != Type::kIllegal) {
    std::string literal;
    literal += static_cast<char>(c);
    literal += static_cast<char>(next);
    advance();
    advance();
    return makeToken(pair, std::move(literal), line, col);
  }
  if (lone != Type::kIllegal) {
    advance();
    return makeToken(lone, std::string(1, static_cast<char>(c)), line, col);
  }

  if ((c == '+' || c == '-') && support::IsDecimalDigit(next)) {
    advance();
    return readSignedNumber(c, line, col);
  }
  if (support::IsDecimalDigit(c)) {
    return readNumber(line, col);
  }
  if (IsIdentStart(c)) {
    return readIdent(line, col);
  }
  advance();
  return makeToken(Type::kIllegal, textOf(pos_ - 1, pos_), line, col);
}

Token Lexer::readString(std::int64_t line, std::int64_t col) {
  advance();  // the opening quote
  const std::size_t begin = pos_;
  while (!atEnd() && src_[pos_] != '"' && src_[pos_] != '\n') {
    advance();
  }
  std::string literal = textOf(begin, pos_);
  if (!atEnd() && src_[pos_] == '"') {
    advance();
  }
  return makeToken(Type::kString, std::move(literal), line, col);
}

Token Lexer::readComment(std::int64_t line, std::int64_t col) {
  advance();
  advance();
  const std::size_t begin = pos_;
  while (!atEnd() && src_[pos_] != '\n') {
    advance();
  }
  const std::string text = textOf(begin, pos_);
  return makeToken(Type::kComment, std::string(support::TrimSpace(text)), line, col);
}

Token Lexer::readIdent(std::int64_t line, std::int64_t col) {
  const std::size_t begin = pos_;
  while (true) {
    while (!atEnd() && IsIdentContinue(src_[pos_])) {
      advance();
    }
    if (peek() == ':' && IsIdentContinue(peekAt(1))) {
      advance();
      continue;
    }
    break;
  }
  return makeToken(Type::kIdent, textOf(begin, pos_), line, col);
}

Token Lexer::readNumber(std::int64_t line, std::int64_t col) {
  const std::size_t begin = pos_;
  while (!atEnd() && support::IsDecimalDigit(src_[pos_])) {
    advance();
  }
  return makeToken(Type::kNumber, textOf(begin, pos_), line, col);
}

Token Lexer::readSignedNumber(char32_t sign, std::int64_t line, std::int64_t col) {
  const std::size_t begin = pos_;
  while (!atEnd() && support::IsDecimalDigit(src_[pos_])) {
    advance();
  }
  std::string literal(1, static_cast<char>(sign));
  literal += textOf(begin, pos_);
  return makeToken(Type::kSignedNumber, std::move(literal), line, col);
}

Token Lexer::ReadDialogueText() {
  const std::int64_t line = line_;
  const std::int64_t col = col_;
  skipSpaces();
  const std::size_t begin = pos_;
  while (!atEnd() && src_[pos_] != '\n') {
    advance();
  }
  std::size_t end = pos_;
  while (end > begin && IsBlank(src_[end - 1])) {
    --end;
  }
  return makeToken(Type::kString, textOf(begin, end), line, col);
}

}  // namespace lexer

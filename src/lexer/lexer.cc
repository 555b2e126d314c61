#include "lexer/lexer.h"

#include <array>
#include <cstdint>
#include <utility>

#include "support/strings.h"
#include "support/unicode.h"
#include "support/utf8.h"

namespace lexer {

using token::Token;
using token::Type;

namespace {

// Classes of the ASCII code points, which make up nearly every script; the
// rest are asked of the Unicode tables.
enum AsciiClass : std::uint8_t {
  kBlank = 1,
  kDigit = 2,
  kIdentStart = 4,
  kIdentContinue = 8,
};

constexpr std::array<std::uint8_t, 128> kAsciiClasses = [] {
  std::array<std::uint8_t, 128> classes{};
  classes[' '] = classes['\t'] = classes['\r'] = kBlank;
  for (char c = '0'; c <= '9'; ++c) classes[c] = kDigit | kIdentContinue;
  for (char c = 'a'; c <= 'z'; ++c) classes[c] = kIdentStart | kIdentContinue;
  for (char c = 'A'; c <= 'Z'; ++c) classes[c] = kIdentStart | kIdentContinue;
  classes['_'] = kIdentStart | kIdentContinue;
  classes['-'] = classes['/'] = kIdentContinue;
  return classes;
}();

bool hasClass(char32_t code_point, AsciiClass ascii_class) {
  return (kAsciiClasses[code_point] & ascii_class) != 0;
}

bool isDigit(char32_t code_point) {
  return code_point < 0x80 ? hasClass(code_point, kDigit) : support::IsDecimalDigit(code_point);
}

}  // namespace

bool IsBlank(char32_t code_point) { return code_point < 0x80 && hasClass(code_point, kBlank); }

bool IsIdentStart(char32_t code_point) {
  return code_point < 0x80 ? hasClass(code_point, kIdentStart) : support::IsLetter(code_point);
}

bool IsIdentContinue(char32_t code_point) {
  if (code_point < 0x80) {
    return hasClass(code_point, kIdentContinue);
  }
  return support::IsLetter(code_point) || support::IsDecimalDigit(code_point);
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
  std::size_t end = pos_;
  while (end < src_.size() && IsBlank(src_[end])) {
    ++end;
  }
  moveTo(end);
}

void Lexer::moveTo(std::size_t end) {
  col_ += static_cast<std::int64_t>(end - pos_);
  pos_ = end;
}

std::size_t Lexer::lineEnd(std::size_t from) const {
  while (from < src_.size() && src_[from] != '\n') {
    ++from;
  }
  return from;
}

// Every reader has moved past its token when it makes it, so the token
// ends where the lexer stands.
Token Lexer::makeToken(Type type, std::string literal, std::int64_t line, std::int64_t col) const {
  return Token{type, std::move(literal), line, col, line_, col_};
}

std::string Lexer::textOf(std::size_t begin, std::size_t end) const {
  // Most literals are ASCII: fill them in one pass, and fall back to
  // encoding from the first code point that is not.
  std::string out(end - begin, '\0');
  std::size_t i = begin;
  char* write = out.data();
  while (i < end && src_[i] < 0x80) {
    *write++ = static_cast<char>(src_[i++]);
  }
  if (i == end) {
    return out;
  }
  out.resize(i - begin);
  for (; i < end; ++i) {
    support::AppendUtf8(out, src_[i]);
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

  if ((c == '+' || c == '-') && isDigit(next)) {
    advance();
    return readSignedNumber(c, line, col);
  }
  if (isDigit(c)) {
    return readNumber(line, col);
  }
  if (IsIdentStart(c)) {
    return readIdent(line, col);
  }
  advance();
  return makeToken(Type::kIllegal, textOf(pos_ - 1, pos_), line, col);
}

// The readers below never cross a line feed, so they move by whole runs of
// code points on the current line.

Token Lexer::readString(std::int64_t line, std::int64_t col) {
  const std::size_t begin = pos_ + 1;  // after the opening quote
  std::size_t end = begin;
  while (end < src_.size() && src_[end] != '"' && src_[end] != '\n') {
    ++end;
  }
  std::string literal = textOf(begin, end);
  const bool closed = end < src_.size() && src_[end] == '"';
  moveTo(closed ? end + 1 : end);
  return makeToken(Type::kString, std::move(literal), line, col);
}

Token Lexer::readComment(std::int64_t line, std::int64_t col) {
  const std::size_t begin = pos_ + 2;  // after "//"
  const std::size_t end = lineEnd(begin);
  const std::string text = textOf(begin, end);
  moveTo(end);
  return makeToken(Type::kComment, std::string(support::TrimSpace(text)), line, col);
}

Token Lexer::readIdent(std::int64_t line, std::int64_t col) {
  const std::size_t begin = pos_;
  std::size_t end = pos_;
  while (true) {
    while (end < src_.size() && IsIdentContinue(src_[end])) {
      ++end;
    }
    // A ":" joins two identifier runs (main:03, Alice:hi).
    if (end + 1 < src_.size() && src_[end] == ':' && IsIdentContinue(src_[end + 1])) {
      ++end;
      continue;
    }
    break;
  }
  moveTo(end);
  return makeToken(Type::kIdent, textOf(begin, end), line, col);
}

Token Lexer::readNumber(std::int64_t line, std::int64_t col) {
  const std::size_t begin = pos_;
  std::size_t end = pos_;
  while (end < src_.size() && isDigit(src_[end])) {
    ++end;
  }
  moveTo(end);
  return makeToken(Type::kNumber, textOf(begin, end), line, col);
}

Token Lexer::readSignedNumber(char32_t sign, std::int64_t line, std::int64_t col) {
  const std::size_t begin = pos_;
  std::size_t end = pos_;
  while (end < src_.size() && isDigit(src_[end])) {
    ++end;
  }
  std::string literal(1, static_cast<char>(sign));
  literal += textOf(begin, end);
  moveTo(end);
  return makeToken(Type::kSignedNumber, std::move(literal), line, col);
}

Token Lexer::ReadDialogueText() {
  const std::int64_t line = line_;
  const std::int64_t col = col_;
  skipSpaces();
  const std::size_t begin = pos_;
  const std::size_t end = lineEnd(begin);
  std::size_t trimmed = end;
  while (trimmed > begin && IsBlank(src_[trimmed - 1])) {
    --trimmed;
  }
  moveTo(end);
  Token text = makeToken(Type::kString, textOf(begin, trimmed), line, col);
  text.EndCol -= static_cast<std::int64_t>(end - trimmed);  // the trimmed blanks are not part of it
  return text;
}

}  // namespace lexer

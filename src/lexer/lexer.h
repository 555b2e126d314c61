// The Dusk Script lexer: source text to tokens.
//
// The lexer never fails. Characters that start no token become ILLEGAL
// tokens, an unterminated string ends at the end of its line, and the end
// of input yields EOF forever; the parser decides what is an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "token/token.h"

namespace lexer {

class Lexer {
 public:
  // Decodes the UTF-8 source first; every invalid byte becomes U+FFFD.
  explicit Lexer(std::string_view utf8_source);
  explicit Lexer(std::u32string code_points);

  // Returns the next token and moves past it.
  token::Token NextToken();

  // Returns a STRING with the raw rest of the current line (leading blanks
  // skipped, trailing spaces, tabs and carriage returns removed) and stops
  // at the line feed that ends it, leaving that line feed unread. The
  // parser calls it right after the ":" of a dialogue or message line.
  token::Token ReadDialogueText();

 private:
  // Looks ahead without consuming; beyond the end of input gives 0.
  char32_t peekAt(std::size_t offset) const {
    return pos_ + offset < src_.size() ? src_[pos_ + offset] : 0;
  }
  bool atEnd() const { return pos_ >= src_.size(); }
  void advance();
  void skipSpaces();
  // Moves to end, which lies on the current line.
  void moveTo(std::size_t end);
  // The index of the line feed at or after from, or the end of input.
  std::size_t lineEnd(std::size_t from) const;
  token::Token makeToken(token::Type type, std::string literal, std::int64_t line,
                         std::int64_t col) const;
  // The UTF-8 text of the code points [begin, end).
  std::string textOf(std::size_t begin, std::size_t end) const;
  token::Token readString(std::int64_t line, std::int64_t col);
  token::Token readComment(std::int64_t line, std::int64_t col);
  token::Token readIdent(std::int64_t line, std::int64_t col);
  token::Token readNumber(std::int64_t line, std::int64_t col);
  token::Token readSignedNumber(char32_t sign, std::int64_t line, std::int64_t col);

  std::u32string src_;
  std::size_t pos_ = 0;
  std::int64_t line_ = 1;
  std::int64_t col_ = 1;
};

// Character classes of the identifier rule.
bool IsBlank(char32_t code_point);  // space, tab and carriage return only
bool IsIdentStart(char32_t code_point);
bool IsIdentContinue(char32_t code_point);

}  // namespace lexer

// The Dusk Script lexer: source text to tokens.
//
// The lexer never fails. Characters that start no token become ILLEGAL
// tokens, an unterminated string ends at the end of its line, and the end
// of input yields EOF forever; the parser decides what is an error.
//
// It reads the UTF-8 bytes where they lie. Columns count code points, and
// every byte that is not part of a well-formed sequence counts as one
// U+FFFD, both in columns and in the literals (which then hold U+FFFD).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "token/token.h"

namespace lexer {

class Lexer {
 public:
  // Reads utf8_source in place: it must outlive the lexer and every token
  // literal taken from it.
  explicit Lexer(std::string_view utf8_source);
  // Reads utf8_source from byte offset on, which must start line number
  // line (offset 0, or just after a line feed). Tokens never span a line
  // feed, so the tokens from there are those a lexer from the start reads.
  Lexer(std::string_view utf8_source, std::size_t offset, std::int64_t line);
  // A temporary string would end before the literals that view it.
  template <class Temporary>
  requires std::is_same_v<Temporary, std::string>
  explicit Lexer(Temporary&& source) = delete;
  // Lexes the UTF-8 encoding of code_points, which the lexer keeps.
  explicit Lexer(std::u32string_view code_points);

  // Returns the next token and moves past it.
  token::Token NextToken();

  // NextToken, passing over NEWLINE and COMMENT tokens without making them.
  token::Token NextSignificant();
  // NextSignificant, written straight into a token the caller keeps. A
  // returned token passes through a temporary that the caller copies at
  // once, and reading it back so soon after it was written stalls.
  void NextSignificant(token::Token& into);

  // Returns a STRING with the raw rest of the current line (leading blanks
  // skipped, trailing spaces, tabs and carriage returns removed) and stops
  // at the line feed that ends it, leaving that line feed unread. The
  // parser calls it right after the ":" of a dialogue or message line.
  token::Token ReadDialogueText();

 private:
  // Text the literals view besides the source: the source itself when the
  // lexer was given code points, and the literals whose invalid bytes had to
  // become U+FFFD. Behind a pointer so that moving the lexer moves no text.
  struct Kept {
    std::string source;
    std::deque<std::string> texts;  // a deque never moves its elements
  };

  bool atEnd() const { return pos_ >= src_.size(); }
  void skipSpaces();
  // What lies between two tokens: blanks only, or also line feeds and
  // comments (which then make no tokens).
  enum class Skip { kBlanks, kInsignificant };
  template <Skip skip>
  void skipBetweenTokens();
  // NextToken or NextSignificant, into the token given.
  template <Skip skip>
  void next(token::Token& into);
  // Moves to end, code_points further on the current line.
  void moveTo(std::size_t end, std::int64_t code_points) {
    pos_ = end;
    col_ += code_points;
  }
  // The byte index of the line feed at or after from, or the end of input.
  std::size_t lineEnd(std::size_t from) const;
  // A token is made once its reader has moved past it, so it ends where
  // the lexer stands.
  token::Token makeToken(token::Type type, std::string_view literal, std::int64_t line,
                         std::int64_t col) const {
    return token::Token{type, literal, line, col, line_, col_};
  }
  // The bytes [begin, end) as a literal: a view of the source when they are
  // well-formed, otherwise a kept copy with U+FFFD for each invalid byte.
  std::string_view textOf(std::size_t begin, std::size_t end, bool well_formed);
  // The readers move past their token and return its literal, which comes
  // back in registers where a whole token would go through memory.
  // readNonAscii also says which type of token it read.
  token::Type readNonAscii(std::string_view& literal);
  std::string_view readString();
  std::string_view readComment();
  std::string_view readIdent();
  std::string_view readNumber();

  std::unique_ptr<Kept> kept_;  // made on first need
  std::string_view src_;
  std::size_t pos_ = 0;  // in bytes
  std::int64_t line_ = 1;
  std::int64_t col_ = 1;  // in code points
};

// Character classes of the identifier rule.
bool IsBlank(char32_t code_point);  // space, tab and carriage return only
bool IsIdentStart(char32_t code_point);
bool IsIdentContinue(char32_t code_point);

}  // namespace lexer

// Tokens of Dusk Script source text.
#pragma once

#include <cstdint>
#include <string_view>

namespace token {

// One list defines the token types and the names they print as; those names
// appear in parser messages ("expected IDENT, got EOF ...").
#define DUSK_TOKEN_TYPES(X)         \
  X(kIllegal, "ILLEGAL")            \
  X(kEof, "EOF")                    \
  X(kNewline, "NEWLINE")            \
  X(kComment, "COMMENT")            \
  X(kIdent, "IDENT")                \
  X(kString, "STRING")              \
  X(kNumber, "NUMBER")              \
  X(kSignedNumber, "SIGNED_NUMBER") \
  X(kAt, "AT")                      \
  X(kAmpersand, "AMPERSAND")        \
  X(kColon, "COLON")                \
  X(kComma, "COMMA")                \
  X(kDot, "DOT")                    \
  X(kLbrace, "LBRACE")              \
  X(kRbrace, "RBRACE")              \
  X(kLbracket, "LBRACKET")          \
  X(kRbracket, "RBRACKET")          \
  X(kLparen, "LPAREN")              \
  X(kRparen, "RPAREN")              \
  X(kAssign, "ASSIGN")              \
  X(kEq, "EQ")                      \
  X(kNeq, "NEQ")                    \
  X(kGt, "GT")                      \
  X(kGte, "GTE")                    \
  X(kLt, "LT")                      \
  X(kLte, "LTE")                    \
  X(kAnd, "AND")                    \
  X(kOr, "OR")

enum class Type : std::uint8_t {
#define DUSK_TOKEN_ENUMERATOR(name, text) name,
  DUSK_TOKEN_TYPES(DUSK_TOKEN_ENUMERATOR)
#undef DUSK_TOKEN_ENUMERATOR
};

// The printed name of a token type: "IDENT", "EOF", "SIGNED_NUMBER" ...
std::string_view TypeName(Type type);

// Passed by value. Line and Col are 1-based; Col counts code points, so a
// tab is one column. EndLine and EndCol name the position just after the
// token's last code point (for a string, after its closing quote).
//
// Literal is well-formed UTF-8 that the lexer does not own alone: a view
// into the source, or into text the lexer that made the token keeps (where
// invalid bytes had to become U+FFFD). It stays valid while both the source
// and that lexer live; whoever keeps a literal longer copies it.
struct Token {
  token::Type Type = token::Type::kIllegal;
  std::string_view Literal;
  std::int64_t Line = 1;
  std::int64_t Col = 1;
  std::int64_t EndLine = 1;
  std::int64_t EndCol = 1;
};

}  // namespace token

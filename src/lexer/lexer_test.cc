/*
 * Checks that the lexer cuts text into the expected tokens at the expected positions, mostly by
 * rendering tokens as strings so that one comparison covers type, literal and place. Table-driven
 * cases feed a source to a fresh lexer and compare the result. The remaining tests cover what a
 * table of token strings cannot show: repeated reads at the end of input, the raw dialogue read
 * after a colon, literals that survive a move of the lexer, and agreement between the two ways of
 * reading tokens.
 */
#include "lexer/lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/strings.h"

namespace lexer {
namespace {

using namespace std::string_literals;
using token::Type;

// Every token up to and including the first EOF, as TYPE"literal"@line:col.
std::string Lex(std::string_view source) {
  Lexer lexer(source);
  std::string out;
  // The bound turns a lexer that never reaches EOF into a failed comparison instead of a hang.
  for (int guard = 0; guard < 10000; ++guard) {
    const token::Token token = lexer.NextToken();
    // Empty only before the first token, because even a token with an empty literal adds its type
    // name and position.
    if (!out.empty()) out += " ";
    out += support::Cat(token::TypeName(token.Type), "\"", token.Literal, "\"@", token.Line, ":",
                        token.Col);
    // Tested after the append, so EOF and its position are part of the result. That shows where
    // the lexer ended up: for "\"abc" the quote and three letters put EOF at column 5.
    if (token.Type == Type::kEof) break;
  }
  return out;
}

struct Case {
  std::string name;
  // A std::string rather than a C string, so that the case with a NUL byte keeps all three of its
  // bytes; its literals need the s suffix for the same reason.
  std::string input;
  std::string want;
};

TEST(LexerTest, Tokens) {
  // Columns count code points, not bytes. In "// a\xc3\n@" the slashes, the blank, the letter and
  // the invalid byte take columns 1 to 5, so the line feed stands at 6.
  const std::vector<Case> cases = {
      {"empty", "", "EOF\"\"@1:1"},
      {"directive", "@bg forest", "AT\"@\"@1:1 IDENT\"bg\"@1:2 IDENT\"forest\"@1:5 EOF\"\"@1:11"},
      {"newline and carriage return", "a\r\nb",
       "IDENT\"a\"@1:1 NEWLINE\"\n\"@1:3 IDENT\"b\"@2:1 EOF\"\"@2:2"},
      {"tab is one column", "\tx", "IDENT\"x\"@1:2 EOF\"\"@1:3"},
      {"punctuation", "{}[]().:,",
       "LBRACE\"{\"@1:1 RBRACE\"}\"@1:2 LBRACKET\"[\"@1:3 RBRACKET\"]\"@1:4 LPAREN\"(\"@1:5 "
       "RPAREN\")\"@1:6 DOT\".\"@1:7 COLON\":\"@1:8 COMMA\",\"@1:9 EOF\"\"@1:10"},
      {"operators", "= == != > >= < <= && & ||",
       "ASSIGN\"=\"@1:1 EQ\"==\"@1:3 NEQ\"!=\"@1:6 GT\">\"@1:9 GTE\">=\"@1:11 LT\"<\"@1:14 "
       "LTE\"<=\"@1:16 AND\"&&\"@1:19 AMPERSAND\"&\"@1:22 OR\"||\"@1:24 EOF\"\"@1:26"},
      {"lone bang, bar and slash", "! | /",
       "ILLEGAL\"!\"@1:1 ILLEGAL\"|\"@1:3 ILLEGAL\"/\"@1:5 EOF\"\"@1:6"},
      {"backslash is ordinary in strings", "\"a\\\"b",
       "STRING\"a\\\"@1:1 IDENT\"b\"@1:5 EOF\"\"@1:6"},
      {"unclosed string ends at its line", "\"open text\nx",
       "STRING\"open text\"@1:1 NEWLINE\"\n\"@1:11 IDENT\"x\"@2:1 EOF\"\"@2:2"},
      {"unclosed string at end of input", "\"abc", "STRING\"abc\"@1:1 EOF\"\"@1:5"},
      {"comment trimmed", "// note  \t", "COMMENT\"note\"@1:1 EOF\"\"@1:11"},
      {"comment glued to identifier", "x// note", "IDENT\"x//\"@1:1 IDENT\"note\"@1:5 EOF\"\"@1:9"},
      {"signed numbers", "+5 + 5 -x",
       "SIGNED_NUMBER\"+5\"@1:1 ILLEGAL\"+\"@1:4 NUMBER\"5\"@1:6 "
       "ILLEGAL\"-\"@1:8 IDENT\"x\"@1:9 EOF\"\"@1:10"},
      {"sign meets digit anywhere", "x>-1 3-2",
       "IDENT\"x\"@1:1 GT\">\"@1:2 SIGNED_NUMBER\"-1\"@1:3 NUMBER\"3\"@1:6 "
       "SIGNED_NUMBER\"-2\"@1:7 EOF\"\"@1:9"},
      {"minus inside identifier", "a-1", "IDENT\"a-1\"@1:1 EOF\"\"@1:4"},
      {"dot never in number", "1.5", "NUMBER\"1\"@1:1 DOT\".\"@1:2 NUMBER\"5\"@1:3 EOF\"\"@1:4"},
      {"colon continuation", "a:b main:03 ep-1/intro a_b",
       "IDENT\"a:b\"@1:1 IDENT\"main:03\"@1:5 IDENT\"ep-1/intro\"@1:13 IDENT\"a_b\"@1:24 "
       "EOF\"\"@1:27"},
      {"colon before blank", "Alice: hi",
       "IDENT\"Alice\"@1:1 COLON\":\"@1:6 IDENT\"hi\"@1:8 EOF\"\"@1:10"},
      {"colon before at", "a:@", "IDENT\"a\"@1:1 COLON\":\"@1:2 AT\"@\"@1:3 EOF\"\"@1:4"},
      {"double colon", "a::b",
       "IDENT\"a\"@1:1 COLON\":\"@1:2 COLON\":\"@1:3 IDENT\"b\"@1:4 EOF\"\"@1:5"},
      {"colon at end of input", "a:", "IDENT\"a\"@1:1 COLON\":\"@1:2 EOF\"\"@1:3"},
      {"cjk letters and punctuation", "\xe5\xb0\x8f\xe6\x98\x8e\xe3\x80\x81\xe3\x80\x80x",
       "IDENT\"\xe5\xb0\x8f\xe6\x98\x8e\"@1:1 ILLEGAL\"\xe3\x80\x81\"@1:3 "
       "ILLEGAL\"\xe3\x80\x80\"@1:4 IDENT\"x\"@1:5 EOF\"\"@1:6"},
      {"latin-1 letters", "\xc3\xa9t\xc3\xa9 \xc2\xb5 \xc3\x97",
       "IDENT\"\xc3\xa9t\xc3\xa9\"@1:1 IDENT\"\xc2\xb5\"@1:5 ILLEGAL\"\xc3\x97\"@1:7 "
       "EOF\"\"@1:8"},
      {"digits of other scripts", "\xd9\xa3\xd9\xa4 x\xd9\xa3",
       "NUMBER\"\xd9\xa3\xd9\xa4\"@1:1 IDENT\"x\xd9\xa3\"@1:4 EOF\"\"@1:6"},
      {"byte order mark", "\xef\xbb\xbf@", "ILLEGAL\"\xef\xbb\xbf\"@1:1 AT\"@\"@1:2 EOF\"\"@1:3"},
      {"invalid byte becomes U+FFFD", "a\xff",
       "IDENT\"a\"@1:1 ILLEGAL\"\xef\xbf\xbd\"@1:2 EOF\"\"@1:3"},
      {"other spaces are not blank", "\f\v\xc2\xa0",
       "ILLEGAL\"\f\"@1:1 ILLEGAL\"\v\"@1:2 ILLEGAL\"\xc2\xa0\"@1:3 EOF\"\"@1:4"},
      {"invalid byte inside a string",
       "\"a\xff"
       "b\" x",
       "STRING\"a\xef\xbf\xbd"
       "b\"@1:1 IDENT\"x\"@1:7 EOF\"\"@1:8"},
      {"truncated sequence is one U+FFFD per byte", "\xe5\xb0x",
       "ILLEGAL\"\xef\xbf\xbd\"@1:1 ILLEGAL\"\xef\xbf\xbd\"@1:2 IDENT\"x\"@1:3 EOF\"\"@1:4"},
      {"invalid byte inside a comment", "// a\xc3\n@",
       "COMMENT\"a\xef\xbf\xbd\"@1:1 NEWLINE\"\n\"@1:6 AT\"@\"@2:1 EOF\"\"@2:2"},
      {"columns after wide code points", "\"\xe5\xb0\x8f\xf0\x9f\x98\x80\" x",
       "STRING\"\xe5\xb0\x8f\xf0\x9f\x98\x80\"@1:1 IDENT\"x\"@1:6 EOF\"\"@1:7"},
      {"nul is an ordinary illegal character", "a\0b"s,
       "IDENT\"a\"@1:1 ILLEGAL\"\0\"@1:2 IDENT\"b\"@1:3 EOF\"\"@1:4"s},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Lex(c.input), c.want) << c.name;
  }
}

TEST(LexerTest, EofRepeats) {
  Lexer lexer("x");
  EXPECT_EQ(lexer.NextToken().Type, Type::kIdent);
  // At the end of input the lexer returns EOF without moving, so the column stays at 2, just past
  // the "x".
  for (int i = 0; i < 3; ++i) {
    const token::Token eof = lexer.NextToken();
    EXPECT_EQ(eof.Type, Type::kEof);
    EXPECT_EQ(eof.Literal, "");
    EXPECT_EQ(eof.Col, 2);
  }
}

TEST(LexerTest, DialogueText) {
  struct DialogueCase {
    std::string name;
    std::string input;  // read up to and including the first COLON, then the text
    std::string want_text;
    // Where the lexer stood right after the colon, before it skipped the blanks: 3 for "a:   Hello
    // there", and 4 when two accented letters of two bytes each come before the colon.
    std::int64_t want_col;
    std::string after;  // TYPE"literal" of the next token
  };
  const std::vector<DialogueCase> cases = {
      {"blanks around", "a:   Hello there  \n", "Hello there", 3, "NEWLINE\"\n\""},
      {"markers are plain text", "a: \"q\" // @x {y} \r\nb", "\"q\" // @x {y}", 3, "NEWLINE\"\n\""},
      {"empty at end of input", "a:", "", 3, "EOF\"\""},
      {"only trailing space tab cr trimmed", "a: x \xc2\xa0\t\r", "x \xc2\xa0", 3, "EOF\"\""},
      {"columns in code points", "\xc3\xa9\xc3\xa9: \xe5\xb0\x8f", "\xe5\xb0\x8f", 4, "EOF\"\""},
      {"invalid bytes become U+FFFD", "a: x\xff\xfe y\n", "x\xef\xbf\xbd\xef\xbf\xbd y", 3,
       "NEWLINE\"\n\""},
  };
  for (const DialogueCase& c : cases) {
    Lexer lexer(c.input);
    // The colon must be followed by something that cannot continue an identifier, or "a:x" would
    // be read as one IDENT and no COLON would come. The initial type only lets the loop start.
    for (Type type = Type::kIllegal; type != Type::kColon;) {
      type = lexer.NextToken().Type;
      // EOF repeats forever, so without this assertion an input lacking a COLON would loop
      // endlessly.
      ASSERT_NE(type, Type::kEof) << c.name;
    }
    const token::Token text = lexer.ReadDialogueText();
    EXPECT_EQ(text.Type, Type::kString) << c.name;
    EXPECT_EQ(text.Literal, c.want_text) << c.name;
    EXPECT_EQ(text.Line, 1) << c.name;
    EXPECT_EQ(text.Col, c.want_col) << c.name;
    // Reading on shows that the line feed was left for the next token and that trailing blanks
    // were consumed.
    const token::Token next = lexer.NextToken();
    EXPECT_EQ(support::Cat(token::TypeName(next.Type), "\"", next.Literal, "\""), c.after)
        << c.name;
  }
}

TEST(LexerTest, DialogueTextEndsAfterItsLastCodePoint) {
  // 15 code points from column 4: the text ends at column 19 and the
  // trailing blanks are not part of it.
  Lexer lexer("a: \xe5\xb0\x8f\xe6\x98\x8e says \xff hello  \t\nb");
  ASSERT_EQ(lexer.NextToken().Type, Type::kIdent);
  ASSERT_EQ(lexer.NextToken().Type, Type::kColon);
  const token::Token text = lexer.ReadDialogueText();
  EXPECT_EQ(text.EndLine, 1);
  EXPECT_EQ(text.EndCol, 19);
  const token::Token feed = lexer.NextToken();
  EXPECT_EQ(feed.Type, Type::kNewline);
  // The two spaces and the tab after the text fill columns 19 to 21, so the lexer has moved past
  // them although the token's end leaves them out.
  EXPECT_EQ(feed.Col, 22);
}

TEST(LexerTest, LiteralsOutliveMovingTheLexer) {
  // The literals view text the lexer keeps (its encoding of the code points
  // and the U+FFFD copies), which must not move with the lexer.
  Lexer first(std::u32string_view(U"ab \"\xD800 q\""));
  // Taken before the first move. The source is short enough for common string implementations to
  // store it inside the string object, where a move would change its address; the heap-held Kept
  // avoids that.
  const token::Token ident = first.NextToken();
  Lexer moved(std::move(first));
  const token::Token string = moved.NextToken();
  Lexer again(std::move(moved));
  // EOF here shows that the reading position travels with the lexer as well.
  EXPECT_EQ(again.NextToken().Type, Type::kEof);
  // Compared only after both moves, while the last lexer still owns the viewed text.
  EXPECT_EQ(ident.Literal, "ab");
  EXPECT_EQ(string.Literal, "\xef\xbf\xbd q");
}

TEST(LexerTest, NextSignificantIsNextTokenWithoutLineFeedsAndComments) {
  // Sources ending in a comment matter most, since only then are a skipped comment's code points
  // counted: "// only a comment" has 17, so EOF must be at column 18. In "x// glued" the slashes
  // belong to the identifier and nothing is skipped.
  const std::vector<std::string> sources = {
      "",
      "\n\n  \t\r\n",
      "// only a comment",
      "// comment at the end \xe5\xb0\x8f\xff",
      "@bg x // note\n  // whole line\n\t@pause\n",
      "x// glued\n// a\n// b\ny",
      "a / b // c\n/ / //",
      "\xe5\xb0\x8f // \xc3\n\xff \"s // not a comment\" //",
  };
  for (const std::string& source : sources) {
    Lexer every(source);
    Lexer significant(source);
    for (int guard = 0; guard < 100; ++guard) {
      token::Token want = every.NextToken();
      // Ends at the latest on EOF, which is neither of the two types.
      while (want.Type == Type::kNewline || want.Type == Type::kComment) {
        want = every.NextToken();
      }
      const token::Token got = significant.NextSignificant();
      // End positions are compared too, as skipping must leave line and column exactly where
      // reading the tokens would.
      EXPECT_EQ(support::Cat(token::TypeName(got.Type), "\"", got.Literal, "\"@", got.Line, ":",
                             got.Col, "-", got.EndLine, ":", got.EndCol),
                support::Cat(token::TypeName(want.Type), "\"", want.Literal, "\"@", want.Line, ":",
                             want.Col, "-", want.EndLine, ":", want.EndCol))
          << source;
      // Leaves after the comparison, so the EOF tokens are compared as well.
      if (want.Type == Type::kEof) break;
    }
  }
}

// The expected strings in the tests above are spelled with these names, so renaming one means
// changing those strings too.
TEST(LexerTest, TypeNames) {
  EXPECT_EQ(token::TypeName(Type::kIllegal), "ILLEGAL");
  EXPECT_EQ(token::TypeName(Type::kEof), "EOF");
  EXPECT_EQ(token::TypeName(Type::kSignedNumber), "SIGNED_NUMBER");
  EXPECT_EQ(token::TypeName(Type::kLbracket), "LBRACKET");
  EXPECT_EQ(token::TypeName(Type::kOr), "OR");
}

}  // namespace
}  // namespace lexer

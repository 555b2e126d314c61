/*
 * Runs the parser through its public interface and compares the outcome as text: a dump of the
 * tree, an error message or a span. Most tests are lists of source and expected text; ParseBody
 * wraps a fragment in an episode heading and closing brace, while ParseText takes a whole source
 * where the frame itself matters. Later tests build inputs nested far beyond the limits, just
 * below them, or many megabytes long. The dumps show no positions, so a second suite checks spans,
 * skipped tokens and the place of an error on a Parser it holds itself.
 */
#include "parser/parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/sample_source.h"
#include "parser/tree_dump.h"
#include "support/strings.h"

namespace parser {
namespace {

using support::Cat;

// The dump of the whole episode, or "error: " and the message.
std::string ParseText(std::string_view source) {
  auto episode = ParseSource(source);
  if (!episode) {
    return "error: " + episode.error().message();
  }
  return DumpEpisode(**episode);
}

// Parses body inside an episode frame (so it starts on line 2) and returns
// the dump of the body, followed by the gate when there is one, or
// "error: " and the message.
std::string ParseBody(std::string_view body) {
  auto episode = ParseSource(Cat("@episode main:01 \"T\" {\n", body, "\n}\n"));
  if (!episode) {
    return "error: " + episode.error().message();
  }
  std::string out = DumpNodes((*episode)->Body);
  // The gate is not part of Body, so it has to be dumped separately; without this, a body with a
  // gate would look the same as one without.
  if ((*episode)->Gate) {
    out += " " + DumpGate(*(*episode)->Gate);
  }
  return out;
}

// One source fragment and the exact text expected for it, either a dump or a message that starts
// with "error: ".
struct Case {
  std::string input;
  std::string want;
};

void RunBodyCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // Every case fails at this same line of code, so the input is printed to tell which one it
    // was.
    EXPECT_EQ(ParseBody(c.input), c.want) << "input: " << c.input;
  }
}

// Pins down the heading, the closing brace and what lies outside them. A byte order mark is not
// skipped, and a word before the heading is an error, but anything after the first closing brace
// is ignored, even a second episode.
TEST(ParserTest, EpisodeFrame) {
  // Columns count from 1: in @episode a T {} the "@episode" fills columns 1 to 8 and "a" is column
  // 10, so the unquoted T is reported at column 12. A lone "@" fails at column 2, on the end of
  // input, whose literal is empty.
  const std::vector<Case> cases = {
      {"", "error: line 1 col 1: expected AT, got EOF (\"\")"},
      {"@episode main:01 \"Intro\" {\n}\n", "Episode(\"main:01\" \"Intro\" [])"},
      {"// leading comment\n\n@episode a \"T\" {}", "Episode(\"a\" \"T\" [])"},
      {"@episode a \"T\" {\n@pause\n", "error: line 3 col 1: expected RBRACE, got EOF (\"\")"},
      {"@episode a \"T\" {}\n@episode b \"U\" { @pause }\n}}} ! trailing",
       "Episode(\"a\" \"T\" [])"},
      {"@chapter a \"T\" {}", "error: line 1 col 2: expected 'episode', got \"chapter\""},
      {"@\"episode\" a \"T\" {}", "error: line 1 col 2: expected 'episode', got \"episode\""},
      {"@", "error: line 1 col 2: expected 'episode', got \"\""},
      {"\xef\xbb\xbf@episode a \"T\" {}",
       "error: line 1 col 1: expected AT, got ILLEGAL (\"\\ufeff\")"},
      {"hello @episode a \"T\" {}", "error: line 1 col 1: expected AT, got IDENT (\"hello\")"},
      {"@episode a T {}", "error: line 1 col 12: expected STRING, got IDENT (\"T\")"},
      {"@episode \"a\" \"T\" {}", "error: line 1 col 10: expected IDENT, got STRING (\"a\")"},
      {"@episode a \"T\"\n@pause", "error: line 2 col 1: expected LBRACE, got AT (\"@\")"},
      {"@episode a \"T\" {\n@gate {\n@end complete\n}\n@sfx boom\n}",
       "Episode(\"a\" \"T\" [Sfx(\"boom\")] gate[end complete])"},
      {"@episode a \"T\" {\nAlice [smile]: bye\n}",
       "Episode(\"a\" \"T\" [Show(\"alice\" \"smile\" \"\"); Dialogue(\"Alice\" \"bye\")])"},
  };
  // These go through ParseText, since ParseBody would supply the very frame under test.
  for (const Case& c : cases) {
    EXPECT_EQ(ParseText(c.input), c.want) << "input: " << c.input;
  }
}

// Covers what differs between the top level and nested blocks. At the top level a second @gate and
// a bare @ending are errors; inside an @if both words read as character names.
TEST(ParserTest, EpisodeBody) {
  RunBodyCases({
      {"@gate {\n@end complete\n}\n@gate {\n@end complete\n}",
       "error: line 5 col 1: duplicate @gate block"},
      {"@ending complete",
       "error: line 2 col 1: standalone @ending is not allowed; use @gate { @end <type> }"},
      {"hello\n42\n\"text\"\n) ] , . = ! +", "[]"},
      {"Alice:hello there", "[]"},
      {"@pause\n&pause", "[Pause; &Pause]"},
      {"@if (a) {\n@gate smile\n@ending sad\n}",
       "[If(flag(a) [Show(\"gate\" \"smile\" \"\"); Show(\"ending\" \"sad\" \"\")])]"},
      {"@BG forest\n@option x", "[Show(\"BG\" \"forest\" \"\"); Show(\"option\" \"x\" \"\")]"},
      {"@on success {",
       "error: line 2 col 2: @on is not a DS directive \u2014 use @if (check.success) / @else "
       "inside brave options"},
      {"@", "error: line 4 col 1: expected pose or 'bubble' after '@}', got EOF (\"\")"},
  });
}

// Dialogue text is the raw rest of the line: "//", quotes, "@" and braces stay in it. An empty
// text does not reach into the next line, so "Bob:" followed by @pause gives two statements.
TEST(ParserTest, DialogueLines) {
  // Posed lines give two nodes, the show first. The show has the name in lower case, also beyond
  // ASCII, while the dialogue keeps it as written. In "Alice [smile] hi" the bracket closes at
  // column 13, so the word found in place of the colon is at column 15.
  RunBodyCases({
      {"Alice: Hi there.", "[Dialogue(\"Alice\" \"Hi there.\")]"},
      {"NARRATOR: The rain // keeps falling", "[Narrator(\"The rain // keeps falling\")]"},
      {"YOU: hm\nINNER_THOUGHT: \"quoted\" @x {y}",
       "[You(\"hm\"); You(\"\\\"quoted\\\" @x {y}\")]"},
      {"Bob:\n@pause", "[Dialogue(\"Bob\" \"\"); Pause]"},
      {"Alice [smile]: Hi.", "[Show(\"alice\" \"smile\" \"\"); Dialogue(\"Alice\" \"Hi.\")]"},
      {"INNER_THOUGHT [sad]: ...", "[Show(\"you\" \"sad\" \"\"); You(\"...\")]"},
      {"NARRATOR [dim]: Night.", "[Show(\"narrator\" \"dim\" \"\"); Narrator(\"Night.\")]"},
      {"\xc3\x89LODIE [Sourire]: Salut",
       "[Show(\"\xc3\xa9lodie\" \"Sourire\" \"\"); Dialogue(\"\xc3\x89LODIE\" \"Salut\")]"},
      {"Alice [smile]: a\nBob [grin]: b",
       "[Show(\"alice\" \"smile\" \"\"); Dialogue(\"Alice\" \"a\"); Show(\"bob\" \"grin\" \"\"); "
       "Dialogue(\"Bob\" \"b\")]"},
      {"@if (a) {\nAlice [smile]: in block\n}",
       "[If(flag(a) [Show(\"alice\" \"smile\" \"\"); Dialogue(\"Alice\" \"in block\")])]"},
      {"Alice [big smile]: Hi",
       "error: line 2 col 12: expected ']' after pose expression, got IDENT (\"smile\")"},
      {"Alice []: Hi",
       "error: line 2 col 8: expected pose expression after '[', got RBRACKET "
       "(\"]\")"},
      {"Alice [smile] hi", "error: line 2 col 15: expected ':' after ']', got IDENT (\"hi\")"},
  });
}

// Checks how far a character directive reaches and when the hint for "&" appears. A name followed
// by ":" or "[" on the next line must start its own dialogue and not become the transition of the
// directive before it.
TEST(ParserTest, CharacterDirectives) {
  RunBodyCases({
      {"@alice smile\nBob: hi", "[Show(\"alice\" \"smile\" \"\"); Dialogue(\"Bob\" \"hi\")]"},
      {"@alice smile fade", "[Show(\"alice\" \"smile\" \"fade\")]"},
      {"@alice smile\nBob [grin]: hi",
       "[Show(\"alice\" \"smile\" \"\"); Show(\"bob\" \"grin\" \"\"); Dialogue(\"Bob\" \"hi\")]"},
      {"@alice smile sparkle_wipe", "[Show(\"alice\" \"smile\" \"sparkle_wipe\")]"},
      {"@alice bubble heart", "[Bubble(\"alice\" \"heart\")]"},
      {"&alice bubble doom", "[&Bubble(\"alice\" \"doom\")]"},
      {"@alice bubble",
       "error: line 3 col 1: @alice bubble requires a type argument (one of: anger, sweat, "
       "heart, question, exclaim, idea, music, doom, ellipsis)"},
      {"@alice bubble love",
       "error: line 2 col 15: invalid bubble type \"love\" for @alice (valid: anger, sweat, "
       "heart, question, exclaim, idea, music, doom, ellipsis)"},
      {"@alice 3",
       "error: line 2 col 8: expected pose or 'bubble' after '@alice', got NUMBER "
       "(\"3\")"},
      {"&alice smile", "[&Show(\"alice\" \"smile\" \"\")]"},
      {"&text from alice: hi", "[Text(\"from\" \"alice\" \"hi\")]"},
      {"& NARRATOR: hello",
       "error: line 2 col 11: expected pose or 'bubble' after '@NARRATOR', got COLON (\":\") "
       "(hint: & prefix cannot be used with dialogue lines, remove the &)"},
      {"&alice [smile]: hi",
       "error: line 2 col 8: expected pose or 'bubble' after '@alice', got LBRACKET (\"[\")"},
      // The hint follows the token the parse stopped at, not the words of the message.
      {"&text from: hi",
       "error: line 2: expected character name, got COLON (hint: & prefix cannot be used with "
       "dialogue lines, remove the &)"},
      {"&bg \"got COLON\"", "error: line 2 col 5: expected IDENT, got STRING (\"got COLON\")"},
      {"&cg sunset: gold", "error: line 2 col 11: @cg sunset requires a quoted content string"},
      {"&bg forest\n&if (a) {\n}", "[&Bg(\"forest\" \"\"); &If(flag(a) [])]"},
  });
}

// Covers directives that take a fixed series of words, strings or signed numbers. Line ends do not
// close them, so a missing argument is reported at the next token, wherever it stands.
TEST(ParserTest, SceneDirectives) {
  // The word "set" after @bg may be left out, and "@bg set set" still names a background called
  // "set". An affection change needs its sign attached to the digits: "2" is a plain number, and
  // in "+ 2" the lone sign is an illegal token at column 18.
  RunBodyCases({
      {"@bg forest", "[Bg(\"forest\" \"\")]"},
      {"@bg forest fade", "[Bg(\"forest\" \"fade\")]"},
      {"@bg set forest fade", "[Bg(\"forest\" \"fade\")]"},
      {"@bg set set", "[Bg(\"set\" \"\")]"},
      {"@bg forest\nAlice: hi", "[Bg(\"forest\" \"\"); Dialogue(\"Alice\" \"hi\")]"},
      {"@bg forest\nAlice [smile]: hi",
       "[Bg(\"forest\" \"\"); Show(\"alice\" \"smile\" \"\"); Dialogue(\"Alice\" \"hi\")]"},
      {"@bg 3", "error: line 2 col 5: expected IDENT, got NUMBER (\"3\")"},
      {"@cg sunset \"The sky\"", "[Cg(\"sunset\" \"The sky\")]"},
      {"@cg sunset\n@pause", "error: line 3 col 1: @cg sunset requires a quoted content string"},
      {"@music stop\n@music rain\n&music stop", "[MusicStop; Music(\"rain\"); &MusicStop]"},
      {"@music \"rain\"", "error: line 2 col 8: expected IDENT, got STRING (\"rain\")"},
      {"@sfx boom", "[Sfx(\"boom\")]"},
      {"@minigame lockpick \"Pick it\"", "[Minigame(\"lockpick\" \"Pick it\")]"},
      {"@minigame lockpick", "error: line 3 col 1: expected STRING, got RBRACE (\"}\")"},
      {"@trick tap \"Tap!\"", "[Trick(\"tap\" \"Tap!\")]"},
      {"@trick poke \"Poke!\"",
       "error: line 2 col 8: invalid @trick type \"poke\" (valid: tap, hold, swipe, shake, "
       "swing, tilt)"},
      {"@trick tap now", "error: line 2 col 12: expected STRING, got IDENT (\"now\")"},
      {"@affection alice +2\n@affection bob -1",
       "[Affection(\"alice\" \"+2\"); Affection(\"bob\" \"-1\")]"},
      {"@affection alice 2", "error: line 2 col 18: expected SIGNED_NUMBER, got NUMBER (\"2\")"},
      {"@affection alice + 2", "error: line 2 col 18: expected SIGNED_NUMBER, got ILLEGAL (\"+\")"},
      {"@butterfly \"Mia remembers\"", "[Butterfly(\"Mia remembers\")]"},
      {"@butterfly Mia", "error: line 2 col 12: expected STRING, got IDENT (\"Mia\")"},
  });
}

// Messages run to the end of their line, comment marks included. That is why the block has to be
// multiline: in a one-line block the text would swallow the closing brace.
TEST(ParserTest, Phone) {
  // The messages about the shape of @text give the line but no column, while a wrong direction
  // word gives both. Other statements and ordinary dialogue are refused inside the block, unlike
  // in the body of an episode, where stray tokens are skipped.
  RunBodyCases({
      {"@phone {\n@text from mia: On my way\n@text to mia: ok // not a comment\n}",
       "[Phone[Text(\"from\" \"mia\" \"On my way\"); Text(\"to\" \"mia\" \"ok // not a "
       "comment\")]]"},
      {"@phone {\n}", "[Phone[]]"},
      {"&phone {\n}", "[&Phone[]]"},
      {"@phone { @text from mia: hi }",
       "error: line 2 col 10: @phone must be written as a multiline block; put each @text "
       "from/to message on its own line"},
      {"@phone {\n@pause\n}",
       "error: line 3 col 1: inside @phone block, only @text from/to is "
       "allowed"},
      {"@phone {\nmia: hi\n}",
       "error: line 3 col 1: inside @phone block, only @text from/to is allowed"},
      {"@text sideways mia: hi",
       "error: line 2 col 7: @text direction must be 'from' or 'to', got \"sideways\""},
      {"@text from mia hi", "error: line 2: expected COLON after character in @text, got IDENT"},
      {"@text 3", "error: line 2: expected direction (from/to), got NUMBER"},
      {"@text to \"mia\"", "error: line 2: expected character name, got STRING"},
      // The colon may stand on the next line; the text is the rest of that line.
      {"@text to mia\n: hi", "[Text(\"to\" \"mia\" \"hi\")]"},
  });
  // Needs ParseText: the brace that ParseBody adds would close the phone block, and the error
  // would move to the episode's own missing brace.
  EXPECT_EQ(ParseText("@episode a \"T\" {\n@phone {\n"),
            "error: line 3 col 1: expected RBRACE, got EOF (\"\")");
}

// Covers the number of options, their headings, the check block and what each body holds. In the
// dumps "-" stands where an option has no check.
TEST(ParserTest, Choices) {
  // In "check { dc: x }" the value starts at column 13, which is where bad numbers are reported
  // too. Arabic-Indic digits pass the lexer as a number but are refused as a value. A second check
  // block starts from nothing: after attr BOLD and dc 3, a block with only dc 7 leaves an empty
  // attribute. With a single option, the error points at the word "choice", at column 2.
  RunBodyCases({
      {"@choice {\n@option a safe \"A\" {\n@pause\n}\n@option b brave \"B\" {\n}\n}",
       "[Choice[Option(\"a\" \"safe\" \"A\" - [Pause]); Option(\"b\" \"brave\" \"B\" - [])]]"},
      {"@choice {\n@option a safe \"A\" {\n}\n}",
       "error: line 2 col 2: @choice block requires at least 2 @option entries"},
      {"@choice {\nAlice: hi\n}",
       "error: line 3 col 1: @choice block may only contain @option entries"},
      {"@choice {\n@option a \"A\" {\n}\n}",
       "error: line 3 col 11: expected IDENT, got STRING (\"A\")"},
      {"@choice {\n@option a brave \"Jump\" {\ncheck {\nattr: BOLD\ndc: 12\n}\nAlice: Here "
       "goes\n}\n@option b safe \"Stay\" {\n}\n}",
       "[Choice[Option(\"a\" \"brave\" \"Jump\" check(\"BOLD\" 12) [Dialogue(\"Alice\" \"Here "
       "goes\")]); Option(\"b\" \"safe\" \"Stay\" - [])]]"},
      // A later check block replaces the earlier one; unknown keys are skipped.
      {"@choice {\n@option a brave \"J\" {\ncheck { attr: BOLD dc: 3 }\ncheck { bonus: 3 dc: 7 "
       "}\n}\n@option b x \"S\" {\n}\n}",
       "[Choice[Option(\"a\" \"brave\" \"J\" check(\"\" 7) []); Option(\"b\" \"x\" \"S\" - [])]]"},
      {"@choice {\n@option a brave \"J\" {\ncheck { dc: \xd9\xa1\xd9\xa2 }\n}\n}",
       "error: line 4 col 13: invalid dc value \"\xd9\xa1\xd9\xa2\""},
      {"@choice {\n@option a brave \"J\" {\ncheck { dc: 99999999999999999999 }\n}\n}",
       "error: line 4 col 13: invalid dc value \"99999999999999999999\""},
      {"@choice {\n@option a brave \"J\" {\ncheck { dc: x }\n}\n}",
       "error: line 4 col 13: expected NUMBER, got IDENT (\"x\")"},
      {"@choice {\n@option a brave \"J\" {\ncheck { attr 3 }\n}\n}",
       "error: line 4 col 14: expected COLON, got NUMBER (\"3\")"},
      {"@choice {\n@option a brave \"J\" {\n@check {\n}\n}\n}",
       "error: line 4 col 8: expected pose or 'bubble' after '@check', got LBRACE (\"{\")"},
      // The line node of a posed dialogue line stays in the brave body.
      {"@choice {\n@option a brave \"J\" {\nAlice [smile]: go\n}\n@option b safe \"S\" "
       "{\nBob [sad]: no\n}\n}",
       "[Choice[Option(\"a\" \"brave\" \"J\" - [Show(\"alice\" \"smile\" \"\"); "
       "Dialogue(\"Alice\" \"go\")]); Option(\"b\" \"safe\" \"S\" - [Show(\"bob\" \"sad\" \"\"); "
       "Dialogue(\"Bob\" \"no\")])]]"},
      {"&choice {\n@option a safe \"A\" {\n}\n@option b safe \"B\" {\n}\n}",
       "[&Choice[Option(\"a\" \"safe\" \"A\" - []); Option(\"b\" \"safe\" \"B\" - [])]]"},
  });
}

// Separates assignment from change. "= -4" assigns minus four, while "-3" without "=" subtracts
// three, and the dump shows the operator and the amount apart.
TEST(ParserTest, Signals) {
  // The smallest 64-bit integer can be assigned but not subtracted: as a change its amount would
  // be 9223372036854775808, one more than the largest value, so -9223372036854775807 is the last
  // that passes. A fraction is an error after "=", yet "+2.5" gives a change of 2 and the rest is
  // skipped as stray tokens. A change of zero is refused, and so is a space after the sign.
  RunBodyCases({
      {"@signal int LOVE_POINTS = 5", "[Signal(int \"LOVE_POINTS\" = 5)]"},
      {"@signal int LOVE_POINTS = -4\n@signal int X = 0",
       "[Signal(int \"LOVE_POINTS\" = -4); Signal(int \"X\" = 0)]"},
      {"@signal int LOVE_POINTS +2\n@signal int LOVE_POINTS -3",
       "[Signal(int \"LOVE_POINTS\" + 2); Signal(int \"LOVE_POINTS\" - 3)]"},
      {"@signal int X = -9223372036854775808\n@signal int X -9223372036854775807",
       "[Signal(int \"X\" = -9223372036854775808); Signal(int \"X\" - 9223372036854775807)]"},
      {"@signal int X +2.5", "[Signal(int \"X\" + 2)]"},
      {"@signal int LOVE_POINTS = 1.5",
       "error: line 2 col 27: '@signal int LOVE_POINTS = ...' requires an integer literal; "
       "\"1.\" looks like a float"},
      {"@signal int LOVE_POINTS +0",
       "error: line 2 col 25: '@signal int LOVE_POINTS +0' or '-0' is meaningless; use "
       "'@signal int LOVE_POINTS = 0' to assign"},
      {"@signal int X -0",
       "error: line 2 col 15: '@signal int X +0' or '-0' is meaningless; use '@signal int X = "
       "0' to assign"},
      {"@signal int LOVE_POINTS + 2",
       "error: line 2 col 25: '@signal int LOVE_POINTS +...': no whitespace allowed between "
       "sign and digit (write '+1' or '+2', not '+ 1')"},
      {"@signal int X - 2",
       "error: line 2 col 15: '@signal int X -...': no whitespace allowed between sign and "
       "digit (write '-1' or '-2', not '- 1')"},
      {"@signal int X = x",
       "error: line 2 col 17: expected integer literal after '@signal int X =', got IDENT "
       "(\"x\")"},
      {"@signal int X = 99999999999999999999",
       "error: line 2 col 17: invalid integer \"99999999999999999999\" in '@signal int X = "
       "...': parsing \"99999999999999999999\": value out of range"},
      {"@signal int X = \xd9\xa3",
       "error: line 2 col 17: invalid integer \"\xd9\xa3\" in '@signal int X = ...': parsing "
       "\"\xd9\xa3\": invalid syntax"},
      {"@signal int X +99999999999999999999",
       "error: line 2 col 15: invalid signed integer \"+99999999999999999999\" in '@signal int "
       "X ...': parsing \"+99999999999999999999\": value out of range"},
      {"@signal int X -9223372036854775808",
       "error: line 2 col 15: invalid signed integer \"-9223372036854775808\" in '@signal int "
       "X ...': parsing \"-9223372036854775808\": value out of range"},
      {"@signal int X",
       "error: line 3 col 1: expected '=', '+N', or '-N' after '@signal int X', "
       "got RBRACE (\"}\")"},
      {"@signal int 5",
       "error: line 2 col 13: expected variable name after '@signal int', got NUMBER (\"5\")"},
      {"@signal mark FIRST_MEETING\n@signal mark \"Met Alice\"",
       "[Signal(mark \"FIRST_MEETING\"); Signal(mark \"Met Alice\")]"},
      {"@signal mark 3",
       "error: line 2 col 14: expected event name after '@signal mark', got NUMBER (\"3\")"},
      {"@signal flag X", "error: line 2 col 9: invalid signal kind \"flag\" (valid: mark, int)"},
      {"@signal \"x\"",
       "error: line 2 col 9: expected signal kind after '@signal' (one of: "
       "mark, int), got STRING (\"x\")"},
      {"&signal mark A", "[&Signal(mark \"A\")]"},
  });
}

// Fields may come in any order and on one line, since quoted strings and identifiers mark their
// own ends. Each may be given once, and all three are required.
TEST(ParserTest, Achievements) {
  // Messages for a missing field have no position and name the first one missing in the order
  // name, rarity, description. An empty name counts as missing, so the second failing case
  // complains about it although the field is written. A repeated field is reported at its key, a
  // bad value at the value.
  RunBodyCases({
      {"@achievement FIRST_KISS {\nname: \"First Kiss\"\nrarity: rare\ndescription: "
       "\"Kissed\"\n}",
       "[Achievement(\"FIRST_KISS\" \"First Kiss\" \"rare\" \"Kissed\")]"},
      {"@achievement A { description: \"d\" rarity: epic name: \"n\" }",
       "[Achievement(\"A\" \"n\" \"epic\" \"d\")]"},
      {"@achievement FIRST_KISS {\nname: \"First Kiss\"\nrarity: rare\n}",
       "error: achievement \"FIRST_KISS\": missing required field 'description'"},
      {"@achievement A {\nname: \"\"\n}",
       "error: achievement \"A\": missing required field 'name'"},
      {"@achievement A {\nname: \"n\"\n}",
       "error: achievement \"A\": missing required field 'rarity'"},
      {"@achievement A {\nname: \"n\"\nname: \"m\"\n}",
       "error: line 4 col 1: duplicate achievement field \"name\""},
      {"@achievement A {\nrarity: mythic\n}",
       "error: line 3 col 9: invalid rarity \"mythic\" (must be uncommon, rare, epic, or "
       "legendary)"},
      {"@achievement A {\nrarity: \"rare\"\n}",
       "error: line 3 col 9: achievement rarity must be an identifier"},
      {"@achievement A {\nname: Kiss\n}",
       "error: line 3 col 7: achievement name must be a quoted string"},
      {"@achievement A {\ndescription: 3\n}",
       "error: line 3 col 14: achievement description must be a quoted string"},
      {"@achievement A {\nbonus: 3\n}",
       "error: line 3 col 8: unknown achievement field \"bonus\" (expected name, rarity, or "
       "description)"},
      {"@achievement A {\nname \"n\"\n}",
       "error: line 3 col 6: expected COLON, got STRING (\"n\")"},
      {"@achievement A {\n3: x\n}",
       "error: line 3 col 1: expected achievement field key, got NUMBER (\"3\")"},
      {"@achievement A\n@pause",
       "error: line 3 col 1: @achievement A requires a block with name / rarity / description "
       "fields"},
      {"@achievement \"A\"",
       "error: line 2 col 14: expected achievement id after '@achievement', got STRING "
       "(\"A\")"},
  });
  // The input has to end inside the block, so the frame is written out here without its closing
  // brace.
  EXPECT_EQ(ParseText("@episode a \"T\" {\n@achievement A {\nname: \"n\"\n"),
            "error: line 4 col 1: expected RBRACE, got EOF (\"\")");
}

// Covers branches and the tokens around them. An else-if is no form of its own in the tree: it is
// an else branch whose list holds one further If.
TEST(ParserTest, IfStatements) {
  RunBodyCases({
      {"@if (MET_ALICE) {\n@pause\n}", "[If(flag(MET_ALICE) [Pause])]"},
      {"@if (a) {\n} @else @if (b) {\n} @else {\n@pause\n}",
       "[If(flag(a) [] else [If(flag(b) [] else [Pause])])]"},
      {"@if (a) {\n}\n// between\n@else {\n@sfx x\n}", "[If(flag(a) [] else [Sfx(\"x\")])]"},
      {"@if (a) {\n}\n@pause", "[If(flag(a) []); Pause]"},
      {"@if MET {\n}", "error: line 2 col 5: expected LPAREN, got IDENT (\"MET\")"},
      {"@if (a b) {\n}", "error: line 2 col 8: expected RPAREN, got IDENT (\"b\")"},
      {"@if (a) @pause", "error: line 2 col 9: expected LBRACE, got AT (\"@\")"},
      {"@if (a) {\n@pause", "error: line 5 col 1: expected RBRACE, got EOF (\"\")"},
      {"@else {\n}",
       "error: line 2 col 7: expected pose or 'bubble' after '@else', got LBRACE "
       "(\"{\")"},
  });
}

// The blocks of every parse on a thread gather their statements on one
// stack: a parse that fails deep inside blocks leaves nothing on it for the
// blocks of the next.
TEST(ParserTest, FailedBlocksLeaveNothingToTheNextParse) {
  // Opens an @if, a choice, a brave option and a phone block, with a statement gathered before
  // each of the first three nested levels, so that several lists are half filled when the parse
  // fails.
  const std::string nested =
      "@sfx a\n@if (x) {\n@sfx b\n@choice {\n@option o brave \"O\" {\n@sfx c\n@phone {\n"
      "@text from mia: hi\n";
  // The third input leaves the brave option properly and fails in a different branch: @else inside
  // the block of the @if reads as a character name and stops at its "{".
  const std::vector<std::string> failures = {
      nested + "@pause\n}\n}\n}\n}",  // a pause inside the phone block
      nested,                         // the input ends inside every block
      nested + "}\n}\n@option p safe \"P\" {\n@if (y) {\n@sfx d\n@else {\n}\n}\n}\n}\n}",
  };
  const std::string after = "@sfx e\n@if (z) {\n@sfx f\n@pause\n}\n@sfx g";
  const std::string want = "[Sfx(\"e\"); If(flag(z) [Sfx(\"f\"); Pause]); Sfx(\"g\")]";
  // Run once before any failure, so that a wrong expectation is not mistaken for leftovers of a
  // failed parse.
  ASSERT_EQ(ParseBody(after), want);
  for (const std::string& failure : failures) {
    // A result of 0 from rfind with start 0 means the text begins with "error: "; the input must
    // really fail for the next check to say anything.
    EXPECT_EQ(ParseBody(failure).rfind("error: ", 0), 0u) << failure;
    // A statement left over from the failed parse would show up in this dump as an extra node.
    EXPECT_EQ(ParseBody(after), want) << "after: " << failure;
  }
}

// Covers precedence, grouping, operands and the errors of conditions. "&&" binds tighter than
// "||", and both group to the left, which the braces in the dumps make visible; parentheses leave
// no trace of their own.
TEST(ParserTest, Conditions) {
  // A bare name is a flag when it stands alone and a value when it is compared. "affection" and
  // "MAX" are special only before "." and "(", so "affection > 1" compares a plain value.
  // Comparisons do not chain: in "(1 < 2 < 3)" the second "<" is refused at column 12. The inputs
  // start at column 5, behind "@if ", so the first token inside the parentheses is column 6.
  const std::vector<Case> cases = {
      {"(a || b && c)", "{flag(a) || {flag(b) && flag(c)}}"},
      {"((a || b) && c)", "{{flag(a) || flag(b)} && flag(c)}"},
      {"(a || b || c)", "{{flag(a) || flag(b)} || flag(c)}"},
      {"(a && b && c)", "{{flag(a) && flag(b)} && flag(c)}"},
      {"(affection.alice >= 3)", "aff(alice) >= lit(3)"},
      {"(3 <= affection.alice)", "lit(3) <= aff(alice)"},
      {"(-3 != x)", "lit(-3) != val(x)"},
      {"(MAX(affection.alice, affection.bob) > 5)", "max(aff(alice), aff(bob)) > lit(5)"},
      {"(MIN(1, MAX(a, b), -2) < x)", "min(lit(1), max(val(a), val(b)), lit(-2)) < val(x)"},
      {"(TRUST == 2)", "val(TRUST) == lit(2)"},
      {"(affection > 1 && MAX < 2)", "{val(affection) > lit(1) && val(MAX) < lit(2)}"},
      {"(opt_a.success || opt_b.any || opt_c.fail)",
       "{{choice(opt_a.success) || choice(opt_b.any)} || choice(opt_c.fail)}"},
      {"(check.fail)", "check.fail"},
      {"(check.success && (x))", "{check.success && flag(x)}"},
      {"(TRUST = 2)", "error: line 2 col 12: expected RPAREN, got ASSIGN (\"=\")"},
      {"(opt_a.won)",
       "error: line 2 col 12: choice condition result must be 'success', 'fail', or 'any', got "
       "\"won\""},
      {"(check.any)",
       "error: line 2 col 12: check.<result> must be 'success' or 'fail', got "
       "\"any\""},
      {"(check.3)", "error: line 2 col 12: expected identifier after 'check.', got NUMBER (\"3\")"},
      {"(opt.3)", "error: line 2 col 10: expected identifier after '.', got NUMBER (\"3\")"},
      {"(\"x\")",
       "error: line 2 col 6: string literal not allowed as condition; supported types: choice, "
       "flag, comparison, compound, check"},
      {"(!FLAG)", "error: line 2 col 6: expected condition, got ILLEGAL (\"!\")"},
      {"()", "error: line 2 col 6: expected condition, got RPAREN (\")\")"},
      {"(1 < 2 < 3)", "error: line 2 col 12: expected RPAREN, got LT (\"<\")"},
      {"(3)",
       "error: line 2 col 7: expected comparison operator (>=, <=, >, <, ==, !=), got RPAREN "
       "(\")\")"},
      {"(affection.alice)",
       "error: line 2 col 21: expected comparison operator (>=, <=, >, <, ==, !=), got RPAREN "
       "(\")\")"},
      {"(affection.3 > 1)",
       "error: line 2 col 16: expected character id after 'affection.', got NUMBER (\"3\")"},
      {"(x > )",
       "error: line 2 col 10: expected operand (literal, affection.<char>, MAX(...), MIN(...), "
       "or bare value name), got RPAREN (\")\")"},
      {"(x > 99999999999999999999)",
       "error: line 2 col 10: invalid integer literal \"99999999999999999999\""},
      {"(x > \xd9\xa3)", "error: line 2 col 10: invalid integer literal \"\xd9\xa3\""},
      {"(MAX(affection.alice) > 5)",
       "error: line 2 col 6: MAX(...) requires at least 2 arguments, got 1"},
      {"(x < MIN(3))", "error: line 2 col 10: MIN(...) requires at least 2 arguments, got 1"},
      {"(MAX(1, 2 > 5)", "error: line 2 col 15: expected RPAREN, got GT (\">\")"},
      {"(a &&)", "error: line 2 col 10: expected condition, got RPAREN (\")\")"},
  };
  for (const Case& c : cases) {
    const std::string got = ParseBody(Cat("@if ", c.input, " {\n}"));
    // Successful cases list the condition alone, and the dump of the @if is built around it here;
    // error texts are compared as they stand.
    const std::string want = c.want.starts_with("error: ") ? c.want : Cat("[If(", c.want, " [])]");
    EXPECT_EQ(got, want) << "condition: " << c.input;
  }
}

// Covers routes, their targets and what is tolerated between them. Conditions end in a colon, not
// in a block, and a gate without any route is an error reported at its closing brace.
TEST(ParserTest, Gates) {
  // Unknown directives and stray tokens are passed over where a route could begin, but after a
  // route's colon only @next or @end will do, so "@goto b" fails there at column 11. An "@else"
  // may come directly before "@if", as in the fourth case, where it leaves no trace in the dump.
  RunBodyCases({
      {"@gate {\n@if (WON): @next main:02\n@else: @end bad_ending\n}",
       "[] gate[flag(WON): next main:02; end bad_ending]"},
      {"@gate {\n@end complete\n}", "[] gate[end complete]"},
      {"@gate { @next main:02 }", "[] gate[next main:02]"},
      {"@gate {\n@else @if (a): @next b\n@if (c.any): @end to_be_continued\n}",
       "[] gate[flag(a): next b; choice(c.any): end to_be_continued]"},
      {"@gate {\n@goto x\nstray 3 \"s\"\n@end complete\n}", "[] gate[end complete]"},
      {"@gate {\n}", "error: line 3 col 1: @gate block has no routes"},
      {"@gate {\n@goto x\n}", "error: line 4 col 1: @gate block has no routes"},
      {"@gate {\n@end finished\n}",
       "error: line 3 col 6: invalid @end type \"finished\" (must be one of: complete, "
       "to_be_continued, bad_ending)"},
      {"@gate {\n@end 3\n}",
       "error: line 3 col 6: expected ending type after '@end', got NUMBER (\"3\")"},
      {"@gate {\n@if (X) {\n@next a\n}\n}",
       "error: line 3 col 9: expected COLON, got LBRACE (\"{\")"},
      {"@gate {\n@if (a): @goto b\n}",
       "error: line 3 col 11: expected 'next' or 'end' inside @gate, got \"goto\""},
      {"@gate {\n@if (a): next b\n}", "error: line 3 col 10: expected AT, got IDENT (\"next\")"},
      {"@gate {\n@next 3\n}", "error: line 3 col 7: expected IDENT, got NUMBER (\"3\")"},
      {"@gate {\n@else @end complete\n}", "error: line 3 col 7: expected COLON, got AT (\"@\")"},
      {"@gate\n@end complete", "error: line 3 col 1: expected LBRACE, got AT (\"@\")"},
  });
  // Here the gate is closed by nothing at all; a frame from ParseBody would lend it a brace.
  EXPECT_EQ(ParseText("@episode a \"T\" {\n@gate {\n@end complete\n"),
            "error: line 4 col 1: expected RBRACE, got EOF (\"\")");
}

TEST(ParserTest, ParserOverLexer) {
  // Invalid bytes arrive as U+FFFD, in texts as in any other token.
  Parser from_bytes{lexer::Lexer("@episode a \"T\xff\" {\nAlice: hi\xc3\n}")};
  auto episode = from_bytes.Parse();
  // Stops the test on failure, because the next line reads through the result.
  ASSERT_TRUE(episode.has_value()) << episode.error().message();
  EXPECT_EQ(DumpEpisode(**episode),
            "Episode(\"a\" \"T\xef\xbf\xbd\" [Dialogue(\"Alice\" \"hi\xef\xbf\xbd\")])");

  // Builds the lexer from code points instead of bytes. The single code point U+5C0F must come out
  // as its three UTF-8 bytes, so both ways of feeding the lexer give trees with UTF-8 text.
  Parser from_code_points{lexer::Lexer(std::u32string(U"@episode \u5c0f:01 \"T\" {}"))};
  auto decoded = from_code_points.Parse();
  ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
  EXPECT_EQ((*decoded)->BranchKey, "\xe5\xb0\x8f:01");
}

// ---- Nesting ----

std::string Repeat(std::string_view piece, int count) {
  std::string out;
  // Reserves the final size once, as the callers ask for up to 100,000 pieces. The count must not
  // be negative, since the cast would turn it into a huge size.
  out.reserve(piece.size() * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

std::string NestedIfs(int count) {
  // Every "@if" has a line of its own, so the depth of a block can be read from its line number.
  return Cat(Repeat("@if (a) {\n", count), "@pause\n", Repeat("}\n", count));
}

TEST(ParserTest, BlockDepthLimit) {
  // Exactly at the limit, and it must still parse. The source is parsed directly, so that a
  // failure can print its message.
  auto fifty = ParseSource(Cat("@episode a \"T\" {\n", NestedIfs(50), "}"));
  ASSERT_TRUE(fifty.has_value()) << fifty.error().message();
  // The 51st block fails at its first token: "@pause" on line 52 when it is
  // the innermost one.
  EXPECT_EQ(ParseBody(NestedIfs(51)), "error: line 53 col 1: maximum nesting depth exceeded (50)");
  EXPECT_EQ(ParseBody(NestedIfs(100000)),
            "error: line 53 col 1: maximum nesting depth exceeded (50)");
  // Non-brave option bodies are blocks too.
  const std::string safe_option = "@choice {\n@option a safe \"A\" {\n";
  EXPECT_EQ(ParseBody(Cat(Repeat(safe_option, 100000))),
            "error: line 104 col 1: maximum nesting depth exceeded (50)");
}

// Every nested form that does not pass through a statement block, written
// 100,000 deep: each must end with the nesting message, not a crash.
TEST(ParserTest, DeepNestingEndsWithMessage) {
  // Only the tail of the message is fixed, because the position differs from form to form.
  const std::string deep = Cat("input nested too deeply (more than ", kMaxNesting, " levels)");
  const int kDeep = 100000;
  // Some forms recurse on the way in, such as parentheses and MAX inside MAX. The chains of "&&"
  // and "||" are written flat, yet they give a tree that grows one level with each operator, so
  // they need the bound as well.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"else-if chain", Cat(Repeat("@if (a) {\n} @else ", kDeep), "{\n}")},
      {"choices in brave options", Repeat("@choice {\n@option a brave \"A\" {\n", kDeep)},
      {"parentheses", Cat("@if ", Repeat("(", kDeep), "a", Repeat(")", kDeep), " {\n}")},
      {"aggregates", Cat("@if (", Repeat("MAX(1, ", kDeep), "1", Repeat(")", kDeep), " > 1) {\n}")},
      {"and chain", Cat("@if (a", Repeat(" && a", kDeep), ") {\n}")},
      {"or chain", Cat("@if (a", Repeat(" || a", kDeep), ") {\n}")},
      {"gate condition",
       Cat("@gate {\n@if ", Repeat("(", kDeep), "a", Repeat(")", kDeep), ": @end complete\n}")},
  };
  for (const auto& [name, body] : cases) {
    const std::string got = ParseBody(body);
    // The output is cut to 200 characters, since a dump of a tree this deep would flood the log.
    EXPECT_TRUE(got.starts_with("error: line ")) << name << ": " << got.substr(0, 200);
    EXPECT_TRUE(got.ends_with(deep)) << name << ": " << got.substr(0, 200);
  }
}

TEST(ParserTest, NestingBelowTheBoundParses) {
  // Leaves room for forms that use two levels for each repeat: twice this number is at most
  // kMaxNesting - 20. The margin also covers the levels of the surrounding statement.
  const int kLevels = kMaxNesting / 2 - 10;
  // Unlike the inputs above, these must be complete. In the choices each closing part also adds a
  // second brave option, because a choice needs two, and the number of repeats is halved to allow
  // for the extra levels.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"else-if chain", Cat(Repeat("@if (a) {\n} @else ", kLevels), "{\n}")},
      {"choices in brave options", Cat(Repeat("@choice {\n@option a brave \"A\" {\n", kLevels / 2),
                                       Repeat("}\n@option b brave \"B\" {\n}\n}\n", kLevels / 2))},
      {"parentheses", Cat("@if ", Repeat("(", kLevels), "a", Repeat(")", kLevels), " {\n}")},
      {"aggregates",
       Cat("@if (", Repeat("MIN(1, ", kLevels), "1", Repeat(")", kLevels), " > 1) {\n}")},
      {"and chain", Cat("@if (a", Repeat(" && a", kLevels), ") {\n}")},
  };
  for (const auto& [name, body] : cases) {
    const std::string got = ParseBody(body);
    // Checks only that no error came back; the dump itself is not compared.
    EXPECT_FALSE(got.starts_with("error: ")) << name << ": " << got.substr(0, 200);
  }
}

// ---- Large input ----

TEST(ParserTest, LargeGeneratedSourceParses) {
  // 32u << 20 is 33,554,432 bytes. The next check makes sure that the generator really reached
  // that size, since the test would mean little on a short source.
  const std::string source = GenerateSampleSource(32u << 20);
  ASSERT_GE(source.size(), 32u << 20);
  auto episode = ParseSource(source);
  ASSERT_TRUE(episode.has_value()) << episode.error().message();
  // A lower bound is enough: it shows that the parse went through the whole body and did not end
  // early with a small tree.
  EXPECT_GT((*episode)->Body.size(), 100000u);
  ASSERT_TRUE((*episode)->Gate.has_value());
  EXPECT_EQ((*episode)->Gate->Routes.size(), 3u);
}

TEST(ParserTest, SampleSceneShape) {
  // One scene of the generated sample, so the benchmark input is known to
  // hold what it claims.
  auto episode = ParseSource(GenerateSampleSource(1));
  // Needed before the dump, which reads through the result.
  ASSERT_TRUE(episode.has_value()) << episode.error().message();
  // A requested size of 1 still gives one full scene. The hex escapes are the UTF-8 bytes of the
  // non-ASCII name and text. The "//" in the narrator's line must survive, as it is text and not a
  // comment.
  EXPECT_EQ(DumpNodes((*episode)->Body),
            "[Bg(\"forest_0\" \"fade\"); &Music(\"rain_theme\"); Sfx(\"thunder\"); "
            "Cg(\"sunset_0\" \"The sky burns orange over the hills\"); Show(\"alice\" \"smile\" "
            "\"fade\"); Bubble(\"alice\" \"heart\"); Narrator(\"The rain keeps falling on the old "
            "roof // and the gutters overflow\"); Show(\"alice\" \"smile\" \"\"); "
            "Dialogue(\"Alice\" \"Did you hear that? Something is moving in the attic.\"); "
            "Show(\"you\" \"worried\" \"\"); You(\"I should not have come back here tonight.\"); "
            "You(\"Let's go and have a look, carefully.\"); Dialogue(\"\xe5\xb0\x8f\xe6\x98\x8e\" "
            "\"\xe4\xbd\xa0\xe5\xa5\xbd\xef\xbc\x8c\xe6\x9c\x8b\xe5\x8f\x8b\"); "
            "Phone[Text(\"from\" \"mia\" \"On my way, wait for me\"); Text(\"to\" \"mia\" \"Hurry "
            "up please\")]; Trick(\"swipe\" \"Swipe to open the door\"); Minigame(\"lockpick\" "
            "\"Pick the rusty lock\"); Affection(\"alice\" \"+2\"); Signal(mark "
            "\"MET_ALICE_0\"); Signal(int \"COURAGE\" = 5); Signal(int \"COURAGE\" - 1); "
            "Butterfly(\"Alice will remember this night\"); Achievement(\"BRAVE_0\" \"Into the "
            "Dark\" \"rare\" \"Opened the attic door\"); Choice[Option(\"climb_0\" \"brave\" "
            "\"Climb the ladder\" check(\"BOLD\" 12) [If(check.success [Dialogue(\"Alice\" \"You "
            "made it!\")] else [Dialogue(\"Alice\" \"Careful!\"); Pause])]); Option(\"wait_0\" "
            "\"safe\" \"Wait below\" - [&Show(\"alice\" \"sad\" \"\"); Dialogue(\"Alice\" \"Fine, "
            "I'll go alone.\")])]; If({choice(climb_0.success) && {aff(alice) >= lit(3) || "
            "flag(MET_ALICE)}} [MusicStop] else [If(max(aff(alice), aff(bob), val(COURAGE)) > "
            "lit(-2) [Narrator(\"Nothing happens.\")] else [Pause])])]");
}

}  // namespace
}  // namespace parser

namespace parser {
namespace {

// Writes start and end as "line:col-line:col", so a whole span is compared at once and a mismatch
// shows all four numbers.
std::string SpanText(const ast::Span& span) {
  return Cat(span.Line, ":", span.Col, "-", span.EndLine, ":", span.EndCol);
}

// Every statement, condition, option, gate part and the heading carry the
// span of their source text: 1-based, in code points, the end exclusive.
TEST(ParserSpanTest, NodesKnowWhereTheyWereWritten) {
  // Each quoted piece is one line of the source, which makes the line numbers below easy to count.
  // The indents and the "é" are there on purpose: they move columns, and a count in bytes would
  // differ from one in code points.
  auto episode = ParseSource(
      "@episode main:01 \"T\" {\n"
      "  Ann [smile]: Hi, é.\n"
      "  @if (MET && x.any) {\n"
      "    &bg pier fade\n"
      "  }\n"
      "  @choice {\n"
      "    @option a safe \"A\" {\n"
      "    }\n"
      "    @option b safe \"B\" {\n"
      "    }\n"
      "  }\n"
      "  @gate { @if (x.any): @next main:02 @else: @end complete }\n"
      "}\n");
  ASSERT_TRUE(episode.has_value()) << episode.error().message();
  const ast::Episode& e = **episode;
  // The heading ends with the quoted title; the space and the "{" behind it are not part of it.
  EXPECT_EQ(SpanText(e.At), "1:1-1:21");
  ASSERT_EQ(e.Body.size(), 4u);
  // The name starts at column 3 and the final period is column 21, so the exclusive end is 22.
  // Counted in bytes the "é" would take two columns and the end would be 23.
  EXPECT_EQ(SpanText(e.Body[0]->At), "2:3-2:22");  // the show of a posed line ...
  EXPECT_EQ(SpanText(e.Body[1]->At), "2:3-2:22");  // ... and its line
  const auto& branch = ast::As<ast::IfNode>(*e.Body[2]);
  // Runs from the "@" to just behind the closing brace, over three lines.
  EXPECT_EQ(SpanText(branch.At), "3:3-5:4");
  // The parentheses at columns 7 and 20 are left out, so the condition covers columns 8 to 19.
  EXPECT_EQ(SpanText(branch.Condition->At), "3:8-3:20");
  const auto& compound = ast::As<ast::CompoundCondition>(*branch.Condition);
  EXPECT_EQ(SpanText(compound.Left->At), "3:8-3:11");
  EXPECT_EQ(SpanText(compound.Right->At), "3:15-3:20");
  // The "&" prefix belongs to the statement, which is why the span starts at column 5 and not at
  // the word behind it.
  EXPECT_EQ(SpanText(branch.Then[0]->At), "4:5-4:18");
  const auto& choice = ast::As<ast::ChoiceNode>(*e.Body[3]);
  EXPECT_EQ(SpanText(choice.Options[1].At), "9:5-9:23");  // the option's heading
  ASSERT_TRUE(e.Gate.has_value());
  // Covers "@gate" alone, without the brace or the routes.
  EXPECT_EQ(SpanText(e.Gate->At), "12:3-12:8");
  // The route starts at its "@if" and ends with its target. The leaf inside it starts later, at
  // "@next", but shares the same end.
  EXPECT_EQ(SpanText(e.Gate->Routes[0].At), "12:11-12:37");
  EXPECT_EQ(SpanText(e.Gate->Routes[0].Leaf->At), "12:24-12:37");
  // A route without a condition starts at its "@else", at column 38.
  EXPECT_EQ(SpanText(e.Gate->Routes[1].At), "12:38-12:58");
}

TEST(ParserSpanTest, SkippedStatementTokensAreNotedAsRunsPerLine) {
  Parser parser{
      lexer::Lexer("@episode main:01 \"T\" {\n"
                   "  NARRATOR:The bell rings.\n"
                   "  bg pier\n"
                   "  NARRATOR: said\n"
                   "  42 ) \"x\"\n"
                   "}\n")};
  auto episode = parser.Parse();
  // Skipped tokens are not errors: the parse has to succeed and report them on the side.
  ASSERT_TRUE(episode.has_value()) << episode.error().message();
  std::vector<std::string> runs;
  for (const ast::Span& span : parser.Skipped()) runs.push_back(SpanText(span));
  EXPECT_EQ(runs, (std::vector<std::string>{"2:3-2:27", "3:3-3:10", "5:3-5:11"}));
}

TEST(ParserSpanTest, FailuresKnowTheirPlace) {
  // Local to this test, with the whole source and the span expected from ErrorAt.
  struct Case {
    std::string source;
    std::string want;
  };
  // The place is kept even where the message leaves it out. The @text case reports only a line in
  // words, but the span covers "sideways" at columns 9 to 16. The achievement message has no
  // position at all, and its span runs from the word "achievement" at column 4 to just behind the
  // closing brace at column 30.
  const std::vector<Case> cases = {
      {"", "1:1-1:1"},                                                  // EOF at the start
      {"@episode main:01 \"T\" {\n  @bg\n}\n", "3:1-3:2"},              // the "}" found
      {"@episode main:01 \"T\" {\n  @text sideways\n}\n", "2:9-2:17"},  // "line %d:" message
      {"@episode main:01 \"T\" {\n  @achievement A { name: \"n\" }\n}\n", "2:4-2:31"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // A new parser for each source, as one parser serves a single call of Parse.
    Parser parser{lexer::Lexer(c.source)};
    auto episode = parser.Parse();
    // ErrorAt has a meaning only after a failed parse, so the test stops here if the source was
    // accepted.
    ASSERT_FALSE(episode.has_value());
    EXPECT_EQ(SpanText(parser.ErrorAt()), c.want) << episode.error().message();
  }
}

}  // namespace
}  // namespace parser

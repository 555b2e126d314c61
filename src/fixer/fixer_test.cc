/*
 * Exercises Fix() with small sources and compares the repaired text, the repair messages and the
 * leftover errors exactly. Table tests run through one of two helpers: expectRepairs looks at
 * Fixed and Fixes and ignores Errors, while expectErrors looks at Errors alone, so a repair case
 * may lack a gate without failing. Two randomized tests go further: one checks the brave-option
 * errors against a plain reference scan, the other checks properties of the fixed text for
 * arbitrary bytes. Besides Fix(), the tests call patterns() and isDialogueLine() directly.
 */
#include "fixer/fixer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "fixer/line_passes.h"
#include "fixer/tables.h"
#include "support/strings.h"

namespace fixer {
namespace {

using Messages = std::vector<std::string>;

// Carries no line number, because the absence belongs to the whole text. It is compared byte for
// byte, em dash included, so a change of wording in the checker must be made here too.
const std::string kMissingGate = "missing @gate block — every episode must declare routing";

// want_fixes is ordered: a case with two repairs on one line also pins which pass runs first.
struct RepairCase {
  const char* name;
  std::string input;
  std::string want_fixed;
  Messages want_fixes;
};

// The trace puts the case name into a failure message, and EXPECT rather than ASSERT lets the
// remaining cases run after a mismatch.
void expectRepairs(const std::vector<RepairCase>& cases) {
  for (const RepairCase& test : cases) {
    SCOPED_TRACE(test.name);
    const FixResult result = Fix(test.input);
    EXPECT_EQ(result.Fixed, test.want_fixed);
    EXPECT_EQ(result.Fixes, test.want_fixes);
  }
}

// RE2 does not throw on a malformed expression; it logs, reports ok() as false and then matches
// nothing, so a typo would quietly switch a repair or check off. The list is written by hand, so a
// new member of Patterns is covered only once it is added here.
TEST(FixerPatterns, AllCompile) {
  const Patterns& compiled = patterns();
  for (const RE2* pattern :
       {&compiled.allCapsColon, &compiled.ifNoParens, &compiled.atCheck, &compiled.affectionChar,
        &compiled.charLegacySuffix, &compiled.phoneLegacy, &compiled.musicLegacyPlay,
        &compiled.musicLegacyFadeout, &compiled.sfxLegacyPlay, &compiled.pauseLegacyFor,
        &compiled.ifStringLiteral, &compiled.ifInfluence, &compiled.cgBlockForm}) {
    EXPECT_TRUE(pattern->ok()) << pattern->pattern() << ": " << pattern->error();
  }
}

// An empty text has nothing to repair and no brace to close, so the absent gate is the one thing
// reported.
TEST(FixerWholeText, EmptyInputOnlyMissesTheGate) {
  const FixResult result = Fix("");
  EXPECT_EQ(result.Fixed, "");
  EXPECT_TRUE(result.Fixes.empty());
  EXPECT_EQ(result.Errors, Messages{kMissingGate});
}

// Line endings are converted without a message, while a removed BOM is reported. A CR LF pair must
// become one break, not two: "a\rb\r\r\nc" holds the endings CR, CR and CR LF, which yield the
// lines a, b, an empty one and c.
TEST(FixerWholeText, ByteOrderMarkAndLineEndings) {
  expectRepairs({
      {"bom", "\xEF\xBB\xBF@gate {\n}\n", "@gate {\n}\n", {"stripped UTF-8 BOM"}},
      {"bom only at the start", "a\xEF\xBB\xBF", "a\xEF\xBB\xBF", {}},
      {"crlf is silent", "@gate {\r\n}\r\n", "@gate {\n}\n", {}},
      {"lone cr", "a\rb\r\r\nc", "a\nb\n\nc", {}},
      {"final newline kept", "a\n", "a\n", {}},
  });
}

// Five newlines in a row enclose four blank lines; three newlines, hence two blank lines, remain.
// The message has no line number and appears once however many runs were shortened. Lines of
// spaces count as blank only after stripping, so their strip messages come first, even for lines
// that are then dropped.
TEST(FixerWholeText, BlankLines) {
  expectRepairs({
      {"four blank lines become two",
       "a\n\n\n\n\nb",
       "a\n\n\nb",
       {"normalized consecutive blank lines (3+ → 2)"}},
      {"two blank lines stay", "a\n\n\nb", "a\n\n\nb", {}},
      {"whitespace-only lines are stripped first",
       "a\n \n\t\n  \n \nb",
       "a\n\n\nb",
       {"line 2: stripped trailing whitespace", "line 3: stripped trailing whitespace",
        "line 4: stripped trailing whitespace", "line 5: stripped trailing whitespace",
        "normalized consecutive blank lines (3+ → 2)"}},
      {"one message for several runs",
       "a\n\n\n\nb\n\n\n\nc",
       "a\n\n\nb\n\n\nc",
       {"normalized consecutive blank lines (3+ → 2)"}},
      {"trailing newline counts as a blank line",
       "a\n\n\n",
       "a\n\n",
       {"normalized consecutive blank lines (3+ → 2)"}},
  });
}

// Each missing brace is appended as a line of its own. In the first case three blocks open and one
// closes, so two are added; the text ended in a newline, so its empty last line stays in front of
// them. Braces in comments and dialogue are ignored but those in quotes count. Only a positive
// total adds anything: "}\n}\n{" sums to -1 although its last brace is open.
TEST(FixerWholeText, UnclosedBlocks) {
  expectRepairs({
      {"episode and choice left open",
       "@episode ep1 {\n@choice {\n@option a \"Go\" {\n}\n",
       "@episode ep1 {\n@choice {\n@option a \"Go\" {\n}\n\n}\n}",
       {"appended 2 missing closing }"}},
      {"no trailing newline", "@episode e {", "@episode e {\n}", {"appended 1 missing closing }"}},
      {"comment and dialogue braces do not count",
       "@gate {\n// {{\nMALIA: {grin}{\nMALIA [aside]: {\n}",
       "@gate {\n// {{\nMALIA: {grin}{\nMALIA [aside]: {\n}",
       {}},
      {"quoted braces count",
       "@text from malia \"{\"",
       "@text from malia \"{\"\n}",
       {"appended 1 missing closing }"}},
      {"surplus closing braces are left alone", "}\n}\n{", "}\n}\n{", {}},
  });
}

// U+00A0 and U+3000 are several bytes long in UTF-8, so a trim that looks for ASCII spaces alone
// would miss them. Indentation must survive, since several passes treat indented lines
// differently.
TEST(FixerLinePasses, TrailingWhitespace) {
  expectRepairs({
      {"spaces and tabs", "@bg forest \t", "@bg forest", {"line 1: stripped trailing whitespace"}},
      {"unicode white space",
       "NARRATOR: hi\u00A0\u3000",
       "NARRATOR: hi",
       {"line 1: stripped trailing whitespace"}},
      {"second line", "a\nb  ", "a\nb", {"line 2: stripped trailing whitespace"}},
      {"leading white space stays", "  a", "  a", {}},
  });
}

// Removal depends on the whole shape: no indentation, capitals, a colon and a name that is no
// keyword. "@A:" is not taken by the capitals pattern, so it falls through to the casing pass,
// which lowers the word instead. The last case shows stripping ahead of prefix removal.
TEST(FixerLinePasses, DialoguePrefix) {
  expectRepairs({
      {"at name colon",
       "@MALIA: hello",
       "MALIA: hello",
       {"line 1: removed @ from dialogue line @MALIA:"}},
      {"ampersand",
       "&NARRATOR_2: so",
       "NARRATOR_2: so",
       {"line 1: removed & from dialogue line &NARRATOR_2:"}},
      {"indented is left alone", "  @MALIA: hello", "  @MALIA: hello", {}},
      {"keyword in capitals is left alone", "@IF: x", "@IF: x", {}},
      {"one letter is a casing repair",
       "@A: hi",
       "@a: hi",
       {"line 1: character name casing @A → @a"}},
      {"after trailing white space",
       "@MALIA: hi ",
       "MALIA: hi",
       {"line 1: stripped trailing whitespace", "line 1: removed @ from dialogue line @MALIA:"}},
  });
}

// The word ends at the first space, tab, brace or colon, and the rest of the line is kept as it
// was. "@MALIA happy" has no colon, so it is a directive to be lowered, not dialogue that loses
// its prefix. The byte 0xFF cannot occur in UTF-8 and has to come through unchanged, while É needs
// real decoding to be lowered.
TEST(FixerLinePasses, DirectiveCasing) {
  expectRepairs({
      {"character name",
       "@Malia happy",
       "@malia happy",
       {"line 1: character name casing @Malia → @malia"}},
      {"keyword", "@BG forest", "@bg forest", {"line 1: keyword casing @BG → @bg"}},
      {"concurrent keyword",
       "&Music theme",
       "&music theme",
       {"line 1: keyword casing &Music → &music"}},
      {"word ends at brace",
       "@Choice{\n}",
       "@choice{\n}",
       {"line 1: keyword casing @Choice → @choice"}},
      {"word ends at colon",
       "@Malia: hi",
       "@malia: hi",
       {"line 1: character name casing @Malia → @malia"}},
      {"capitals without colon",
       "@MALIA happy",
       "@malia happy",
       {"line 1: character name casing @MALIA → @malia"}},
      {"unicode letters",
       "@Élodie sad",
       "@élodie sad",
       {"line 1: character name casing @Élodie → @élodie"}},
      {"invalid bytes are kept",
       "@Mal\xFFia x",
       "@mal\xFFia x",
       {"line 1: character name casing @Mal\xFFia → @mal\xFFia"}},
      {"indented is left alone", "  @Malia happy", "  @Malia happy", {}},
      {"lower case is left alone", "@malia happy", "@malia happy", {}},
      {"empty word", "@ Malia", "@ Malia", {}},
  });
}

// The argument is wrapped whole and inner quotes are not escaped, so x "y" becomes "x "y"". Only
// its first character decides whether it is already quoted, which is why text after a closing
// quote is left alone. The line keeps its own spacing, but the message shows a single space after
// the directive.
TEST(FixerLinePasses, UnquotedButterfly) {
  expectRepairs({
      {"unquoted",
       "@butterfly Malia remembers",
       "@butterfly \"Malia remembers\"",
       {"line 1: quoted @butterfly argument: @butterfly Malia remembers → @butterfly \"Malia "
        "remembers\""}},
      {"concurrent and indented",
       "  &butterfly \t x \"y\"",
       "  &butterfly \t \"x \"y\"\"",
       {"line 1: quoted &butterfly argument: &butterfly x \"y\" → &butterfly \"x \"y\"\""}},
      {"already quoted", "@butterfly \"kept\" more", "@butterfly \"kept\" more", {}},
      {"no argument", "@butterfly", "@butterfly", {}},
      {"longer word", "@butterflies x", "@butterflies x", {}},
  });
}

// The lookup ignores case, yet only the ampersand is replaced. Indented "&If" therefore ends as
// "@If", because the casing pass skips indented lines, while unindented "&Phone" is lowered first
// and yields two messages.
TEST(FixerLinePasses, AmpersandOnBlocks) {
  expectRepairs({
      {"choice",
       "&choice {\n}",
       "@choice {\n}",
       {"line 1: replaced & with @ on block directive &choice"}},
      {"indented if keeps its casing",
       "  &If (x) {\n}",
       "  @If (x) {\n}",
       {"line 1: replaced & with @ on block directive &If"}},
      {"unindented is lowered first",
       "&Phone{\n}",
       "@phone{\n}",
       {"line 1: keyword casing &Phone → &phone",
        "line 1: replaced & with @ on block directive &phone"}},
      {"bg stays concurrent", "&bg forest", "&bg forest", {}},
      {"word ends at tab",
       "\t&gate\t{\n}",
       "\t@gate\t{\n}",
       {"line 1: replaced & with @ on block directive &gate"}},
  });
}

// The condition reaches to the last brace on the line, so inner braces stay inside the
// parentheses. White space around the condition is trimmed but spacing within it is kept, as the
// double space before b shows. Without a brace the end of the condition is unknown and the line is
// left alone. An invalid byte must not keep the pattern from matching.
TEST(FixerLinePasses, IfMissingParentheses) {
  expectRepairs({
      {"flag",
       "@if has_key {\n}",
       "@if (has_key) {\n}",
       {"line 1: added missing parentheses to @if condition"}},
      {"indented comparison",
       "  @if  a >= 2 &&  b   {\n}",
       "  @if (a >= 2 &&  b) {\n}",
       {"line 1: added missing parentheses to @if condition"}},
      {"last brace",
       "@if x { y } z {\n}",
       "@if (x { y } z) {\n}",
       {"line 1: added missing parentheses to @if condition"}},
      {"no brace is left alone", "@if has_key", "@if has_key", {}},
      {"already parenthesised", "@if (has_key) {\n}", "@if (has_key) {\n}", {}},
      {"invalid byte in condition",
       "@if k\xFF {\n}",
       "@if (k\xFF) {\n}",
       {"line 1: added missing parentheses to @if condition"}},
  });
}

// The opening brace is what marks the line as a check block; "@check dc 12" keeps its prefix.
// Indentation is preserved.
TEST(FixerLinePasses, AtCheck) {
  expectRepairs({
      {"indented with block",
       "    @check { dc: 12 }",
       "    check { dc: 12 }",
       {"line 1: removed @ from @check (should be bare 'check')"}},
      {"no space",
       "@check{\n}",
       "check{\n}",
       {"line 1: removed @ from @check (should be bare 'check')"}},
      {"no block", "  @check dc 12", "  @check dc 12", {}},
  });
}

// Only names wholly in capitals are lowered; "Malia" stays. The directive itself must already be
// lower case, so "@AFFECTION" works at the start of a line, where the casing pass has lowered it,
// but not when indented.
TEST(FixerLinePasses, AffectionCharacterCase) {
  expectRepairs({
      {"amount",
       "@affection MALIA +2",
       "@affection malia +2",
       {"line 1: lowercased character name in affection: MALIA → malia"}},
      {"concurrent indented",
       "  &affection LEO_2\t-1",
       "  &affection leo_2\t-1",
       {"line 1: lowercased character name in affection: LEO_2 → leo_2"}},
      {"no amount",
       "@affection MALIA",
       "@affection malia",
       {"line 1: lowercased character name in affection: MALIA → malia"}},
      {"directive lowered first",
       "@AFFECTION MALIA +1",
       "@affection malia +1",
       {"line 1: keyword casing @AFFECTION → @affection",
        "line 1: lowercased character name in affection: MALIA → malia"}},
      {"indented capitals stay", "  @AFFECTION MALIA +1", "  @AFFECTION MALIA +1", {}},
      {"mixed case name stays", "@affection Malia +1", "@affection Malia +1", {}},
  });
}

// Only the words "@bg set" are exchanged for "@bg"; whatever follows, such as the tab before
// night, stays. The match needs a word end after "set", which protects "@bg settings".
TEST(FixerLinePasses, LegacyBgSet) {
  expectRepairs({
      {"with name", "@bg set forest", "@bg forest", {"line 1: normalized legacy @bg set syntax"}},
      {"concurrent alone", "&bg set", "&bg", {"line 1: normalized legacy &bg set syntax"}},
      {"indented with tab",
       "  @bg set\tnight",
       "  @bg\tnight",
       {"line 1: normalized legacy @bg set syntax"}},
      {"longer word", "@bg settings", "@bg settings", {}},
  });
}

TEST(FixerLinePasses, MessagesUseInputLineNumbers) {
  // The fix message counts input lines; the error counts lines of the fixed text.
  const FixResult result = Fix("@gate {\n}\n\n\n\n\n@Wait 2");
  EXPECT_EQ(result.Fixed, "@gate {\n}\n\n\n@wait 2");
  // "wait" is not a known keyword, so the casing pass labels it a character name.
  EXPECT_EQ(result.Fixes, (Messages{"line 7: character name casing @Wait → @wait",
                                    "normalized consecutive blank lines (3+ → 2)"}));
  EXPECT_EQ(result.Errors, Messages{"line 5: old-format syntax \"@wait\" detected — use @pause"});
}

TEST(FixerDialogueLine, Classification) {
  struct Case {
    std::string_view line;
    bool want;
  };
  // The name ends at the first colon after the first character and is then cut at a bracket, so
  // "MALIA [note: x" still gives MALIA. ": hi" has no colon past its start, and "[x]: y" leaves an
  // empty name. Unlike the prefix repair, a single letter is enough here.
  const Case cases[] = {
      {"MALIA: hi", true},      {"MALIA [whisper]: hi", true},
      {"A_1 : x", true},        {"M:", true},
      {"MALIA [note: x", true}, {"Malia: hi", false},
      {": hi", false},          {"[x]: y", false},
      {"NARRATOR", false},      {"", false},
      {"@MALIA: hi", false},    {"MAL IA: hi", false},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(isDialogueLine(test.line), test.want) << test.line;
  }
}

struct ErrorCase {
  const char* name;
  std::string input;
  Messages want_errors;
};

// Compares the complete list, so one stray error of another kind fails the case, as does a
// different order.
void expectErrors(const std::vector<ErrorCase>& cases) {
  for (const ErrorCase& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(Fix(test.input).Errors, test.want_errors);
  }
}

// The directive counts only as a whole word: "@gate{" without a space is not recognised, and no
// repair inserts one. Indentation does not matter.
TEST(FixerChecks, MissingGate) {
  expectErrors({
      {"gate block", "@gate {\n}", {}},
      {"bare gate", "@gate", {}},
      {"indented gate", "  @gate {", {}},
      {"gate joined to brace", "@gate{\n}", {kMissingGate}},
      {"longer word", "@gates {\n}", {kMissingGate}},
      {"no gate", "@bg forest", {kMissingGate}},
  });
}

const std::string kGate = "@gate {\n}\n";

TEST(FixerChecks, BraveOptions) {
  expectErrors({
      {"check inside the block",
       kGate + "@choice {\n  @option bold brave \"Jump\" {\n    check { dc: 12 }\n  }\n}",
       {}},
      {"no check",
       kGate + "@choice {\n  @option bold brave \"Jump\" {\n    @bg forest\n  }\n}",
       {"option bold is brave but has no check block — D20 check parameters required (line 4)"}},
      {"check of a later option does not count",
       kGate + "@option a brave \"x\" {\n}\n@option b brave \"y\" {\n  check {\n  }\n}",
       {"option a is brave but has no check block — D20 check parameters required (line 3)"}},
      {"check needs a brace",
       kGate + "@option a brave \"x\" {\n  check dc 12\n}",
       {"option a is brave but has no check block — D20 check parameters required (line 3)"}},
      {"no brace after the option scans to the end",
       kGate + "@option a brave \"x\"\n@bg forest\ncheck {\n}",
       {}},
      {"no brace and no check",
       kGate + "@option a brave \"x\"",
       {"option a is brave but has no check block — D20 check parameters required (line 3)"}},
      {"block on one line",
       kGate + "@option a brave \"x\" { }",
       {"option a is brave but has no check block — D20 check parameters required (line 3)"}},
      {"not brave", kGate + "@option a \"x\" {\n}", {}},
      {"brave must be the third field", kGate + "@option a \"x\" brave {\n}", {}},
      {"fields split on any white space",
       kGate + "@option a\u00A0brave {\n}",
       {"option a is brave but has no check block — D20 check parameters required (line 3)"}},
  });
}

// The brave-option scan exactly as written: forward from each option line.
Messages referenceBraveErrors(const std::vector<std::string>& lines) {
  Messages errors;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view trimmed = support::TrimSpace(lines[i]);
    if (!trimmed.starts_with("@option ")) continue;
    std::vector<std::string_view> fields;
    // Splitting on plain spaces is enough here because the generated lines contain no other white
    // space; Fix() itself also splits on characters such as U+00A0.
    for (const std::string_view piece : support::Split(trimmed, " ")) {
      if (!piece.empty()) fields.push_back(piece);
    }
    if (fields.size() < 3 || fields[2] != "brave") continue;
    // Signed, since surplus closing braces can take the depth below zero.
    std::int64_t depth = 0;
    bool seen = false;
    bool has_check = false;
    for (std::size_t j = i; j < lines.size(); ++j) {
      const std::string_view line = support::TrimSpace(lines[j]);
      for (const char c : line) {
        if (c == '{') {
          ++depth;
          seen = true;
        } else if (c == '}') {
          --depth;
        }
      }
      // Tested before the loop can stop, so a check on the very line that closes the block still
      // counts. The line must begin with the word, so "{ check {" does not qualify.
      if (line.starts_with("check") && line.find('{') != std::string_view::npos) has_check = true;
      // Waiting for a first opening brace keeps the scan from ending on the option line, where the
      // depth is still 0. After "} {" the depth is -1 + 1 = 0 with a brace seen, so the scan ends
      // there.
      if (seen && depth <= 0) break;
    }
    if (!has_check) {
      errors.push_back(support::Cat("option ", fields[1],
                                    " is brave but has no check block — D20 check parameters "
                                    "required (line ",
                                    i + 1, ")"));
    }
  }
  return errors;
}

TEST(FixerChecks, BraveOptionsAgreeWithForwardScan) {
  // Chosen so that no repair alters, adds or removes a line before the end, which keeps line
  // numbers equal on both sides; closing braces that Fix() appends cannot supply a check. There is
  // no @choice, so the repeated ids raise no duplicate errors, and no legacy form. A new piece
  // must keep to this, as the whole error list is compared.
  const std::vector<std::string> pieces = {"@option o1 brave \"a\" {",
                                           "@option o2 brave \"b\"",
                                           "check {",
                                           "check { }",
                                           "check x",
                                           "{",
                                           "}",
                                           "} {",
                                           "}}",
                                           "@bg x",
                                           "{ check {",
                                           "@option o3 brave \"c\" { }"};
  // The fixed seed makes a failure repeatable with the same standard library. The distributions
  // are not specified bit for bit, so another library may draw other texts.
  std::mt19937 generator(7);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<std::size_t> length(1, 30);
  std::size_t reported = 0;
  std::size_t satisfied = 0;
  for (int round = 0; round < 2000; ++round) {
    // The leading gate line rules out the missing-gate error, leaving brave-option errors only.
    std::vector<std::string> lines = {"@gate"};
    const std::size_t count = length(generator);
    for (std::size_t i = 0; i < count; ++i) lines.push_back(pieces[pick(generator)]);
    const std::string text = support::Join(lines, "\n");
    const Messages want = referenceBraveErrors(lines);
    ASSERT_EQ(Fix(text).Errors, want) << text;
    reported += want.size();
    // Texts without a brave option would report nothing anyway, so they are not counted as
    // satisfied.
    satisfied += text.find("brave") != std::string::npos && want.empty();
  }
  // The generated texts exercise both outcomes.
  EXPECT_GT(reported, 1000u);
  EXPECT_GT(satisfied, 100u);
}

// With no brace to stop at, a forward scan from each option would run to the end of the text,
// about 200000 * 200000 / 2 = 20 billion line visits. There is no explicit time limit; a quadratic
// scan would show as a test that hardly finishes.
TEST(FixerChecks, ManyBraveOptionsWithoutBracesStayLinear) {
  constexpr int kOptions = 200000;
  std::string text = "@gate\n";
  for (int i = 0; i < kOptions; ++i) text += "@option o brave \"x\"\n";
  EXPECT_EQ(Fix(text).Errors.size(), static_cast<std::size_t>(kOptions));
}

// Ids are compared within one choice block. Each repeat after the first adds a message, so three
// equal ids give two. A nested choice starts with a fresh set, and the outer set must be back in
// force once it closes. Options outside a choice, including those after "@choice { }", are not
// compared.
TEST(FixerChecks, DuplicateOptionIds) {
  expectErrors({
      {"same choice",
       kGate + "@choice {\n  @option a \"x\" {\n  }\n  @option a \"y\" {\n  }\n}\n"
               "@choice {\n  @option a \"z\" {\n  }\n}",
       {"duplicate option ID: a"}},
      {"three times",
       kGate + "@choice {\n@option a\n@option a\n@option a\n}",
       {"duplicate option ID: a", "duplicate option ID: a"}},
      {"nested choice has its own ids",
       kGate + "@choice {\n  @option a \"x\" {\n    @choice {\n      @option a \"y\" {\n      }\n"
               "    }\n  }\n  @option b \"z\" {\n  }\n}",
       {}},
      {"back in the outer choice after the nested one closes",
       kGate + "@choice {\n  @option a {\n    @choice {\n      @option b\n    }\n  }\n"
               "  @option a\n}",
       {"duplicate option ID: a"}},
      {"outside any choice", kGate + "@option a\n@option a", {}},
      {"choice closed on the same line", kGate + "@choice { }\n@option a\n@option a", {}},
  });
}

TEST(FixerChecks, OldFormatSyntax) {
  const auto legacy = [](int line, const std::string& message) {
    return support::Cat("line ", line + 2, ": ", message);
  };
  // A line gets at most one message, so overlapping forms depend on which rule claims them:
  // "@phone show" and "@cg show x" get the general character message, while a brace right after
  // "show" selects the specific one. The longer words check that a match stops at a word end.
  expectErrors({
      {"wait with argument",
       kGate + "@wait 2",
       {legacy(1, "old-format syntax \"@wait\" detected — use @pause")}},
      {"indented hide alone",
       kGate + "  @hide",
       {legacy(1,
               "old-format syntax \"@hide\" detected — remove — character auto-hides when "
               "another speaks or NARRATOR/INNER_THOUGHT appears (§3.3)")}},
      {"on with tab",
       kGate + "@on\tsuccess",
       {legacy(1,
               "old-format syntax \"@on\" detected — not part of DS syntax — use @if "
               "(check.success) / @else inside brave options")}},
      {"longer word", kGate + "@waiting 2\n@once", {}},
      {"char show",
       kGate + "@malia show happy",
       {legacy(1, "legacy char directive — use @<char> <pose>; hides are implicit (§3.3)")}},
      {"phone show at end is a char directive",
       kGate + "@phone show",
       {legacy(1, "legacy char directive — use @<char> <pose>; hides are implicit (§3.3)")}},
      {"phone show brace",
       kGate + "  @phone show{",
       {legacy(1, "phone now uses @phone { ... } block — open/close lifecycle is implicit")}},
      {"music play", kGate + "@music play theme", {legacy(1, "use @music <name>")}},
      {"music crossfade", kGate + "@music crossfade", {legacy(1, "use @music <name>")}},
      {"music fadeout", kGate + "@music fadeout 2", {legacy(1, "use @music stop")}},
      {"sfx play", kGate + "@sfx play door", {legacy(1, "use @sfx <name>")}},
      {"pause for", kGate + "@pause for 2", {legacy(1, "use @pause with no arguments")}},
      {"string condition",
       kGate + "@if ( \"yes\") {",
       {legacy(1, "string literal not allowed as @if condition")}},
      {"influence",
       kGate + "@if (influence > 3) {",
       {legacy(1,
               "influence condition removed — use affection comparisons or flag/value "
               "conditions")}},
      {"influence longer word", kGate + "@if (influencer > 3) {", {}},
      {"cg show brace",
       kGate + "@cg show{",
       {legacy(1, "@cg is a leaf directive — use @cg <name> \"<content>\"")}},
      {"cg show name is a char directive",
       kGate + "@cg show x",
       {legacy(1, "legacy char directive — use @<char> <pose>; hides are implicit (§3.3)")}},
      {"current syntax", kGate + "@music theme\n@sfx door\n@pause\n@cg beach \"x\"", {}},
      {"one error per line, numbered",
       kGate + "@bg x\n@wait\n@sfx play x",
       {legacy(2, "old-format syntax \"@wait\" detected — use @pause"),
        legacy(3, "use @sfx <name>")}},
  });
}

TEST(FixerChecks, ErrorOrder) {
  const FixResult result =
      Fix("@wait\n@choice {\n@option a brave \"x\" {\n}\n@option a \"y\" {\n}\n}");
  EXPECT_EQ(result.Errors,
            (Messages{kMissingGate,
                      "option a is brave but has no check block — D20 check parameters required "
                      "(line 3)",
                      "duplicate option ID: a",
                      "line 1: old-format syntax \"@wait\" detected — use @pause"}));
}

// Whatever the input, the fixed text has LF line endings, no trailing white
// space and no run of more than two blank lines.
TEST(FixerWholeText, GuaranteesHoldForArbitraryBytes) {
  // Mixes fragments that join into directives, such as "@" and "if", with line endings, invalid
  // bytes and several kinds of white space. The vertical tab and form feed are white space but do
  // not end a line.
  const std::vector<std::string> pieces = {"@",
                                           "&",
                                           "{",
                                           "}",
                                           " ",
                                           "\t",
                                           "\r",
                                           "\n",
                                           "\r\n",
                                           "\xEF\xBB\xBF",
                                           "\xC2\xA0",
                                           "\xFF",
                                           "\xE3\x80\x80",
                                           "if",
                                           "IF",
                                           "MALIA",
                                           ":",
                                           "butterfly ",
                                           "check",
                                           "affection ",
                                           "bg set",
                                           "choice",
                                           "option a brave ",
                                           "\"",
                                           "//",
                                           "gate",
                                           "[",
                                           "\v",
                                           "\f"};
  std::mt19937 generator(11);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<std::size_t> length(0, 80);
  for (int round = 0; round < 3000; ++round) {
    std::string input;
    const std::size_t count = length(generator);
    for (std::size_t i = 0; i < count; ++i) input += pieces[pick(generator)];
    const FixResult result = Fix(input);
    ASSERT_EQ(result.Fixed.find('\r'), std::string::npos) << input;
    std::size_t blank_run = 0;
    for (const std::string_view line : support::Split(result.Fixed, "\n")) {
      // Stripping is the first line pass, so this also requires that no later rewrite leaves white
      // space at the end of a line.
      ASSERT_EQ(support::TrimRightSpace(line), line) << input;
      // The count restarts at each line with content, so it measures runs, not the total.
      blank_run = support::TrimSpace(line).empty() ? blank_run + 1 : 0;
      ASSERT_LE(blank_run, 2u) << input;
    }
  }
}

TEST(FixerWholeText, RepairedEpisode) {
  // The episode block is never closed, and the final CR LF leaves an empty last line; the expected
  // text therefore ends with that empty line and one appended brace.
  const std::string input =
      "\xEF\xBB\xBF@Episode ep1 {  \r\n"
      "@bg set forest\r\n"
      "@MALIA: Where are we?\r\n"
      "&choice {\r\n"
      "  @option leap brave \"Leap\" {\r\n"
      "    @check { attr: courage dc: 12 }\r\n"
      "    @affection MALIA +1\r\n"
      "  }\r\n"
      "}\r\n"
      "@butterfly Malia saw you leap\r\n"
      "@if has_map {\r\n"
      "NARRATOR: You check the map.\r\n"
      "}\r\n"
      "@gate {\r\n"
      "  @next ep2\r\n"
      "}\r\n";
  const FixResult result = Fix(input);
  EXPECT_EQ(result.Fixed,
            "@episode ep1 {\n"
            "@bg forest\n"
            "MALIA: Where are we?\n"
            "@choice {\n"
            "  @option leap brave \"Leap\" {\n"
            "    check { attr: courage dc: 12 }\n"
            "    @affection malia +1\n"
            "  }\n"
            "}\n"
            "@butterfly \"Malia saw you leap\"\n"
            "@if (has_map) {\n"
            "NARRATOR: You check the map.\n"
            "}\n"
            "@gate {\n"
            "  @next ep2\n"
            "}\n"
            "\n"
            "}");
  EXPECT_EQ(
      result.Fixes,
      (Messages{
          "stripped UTF-8 BOM", "line 1: stripped trailing whitespace",
          "line 1: keyword casing @Episode → @episode", "line 2: normalized legacy @bg set syntax",
          "line 3: removed @ from dialogue line @MALIA:",
          "line 4: replaced & with @ on block directive &choice",
          "line 6: removed @ from @check (should be bare 'check')",
          "line 7: lowercased character name in affection: MALIA → malia",
          "line 10: quoted @butterfly argument: @butterfly Malia saw you leap → "
          "@butterfly \"Malia saw you leap\"",
          "line 11: added missing parentheses to @if condition", "appended 1 missing closing }"}));
  EXPECT_TRUE(result.Errors.empty());
}

}  // namespace
}  // namespace fixer

#include "decompiler/decompiler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/reader.h"

namespace decompiler {
namespace {

using ::testing::ElementsAre;

// Reduces warnings to their texts, so that a matcher can compare them as plain strings, in order.
std::vector<std::string> Messages(const std::vector<Warning>& warnings) {
  std::vector<std::string> messages;
  for (const Warning& warning : warnings) messages.push_back(warning.Message);
  return messages;
}

// Wraps step objects in an episode whose header and end are fixed, so each
// case shows only the lines of its steps.
std::string EpisodeWithSteps(const std::string& steps) {
  // The argument is pasted unquoted between the brackets, so it may hold several steps separated
  // by commas, or a bad item such as null for the error cases.
  return R"({"episode_id": "ep:01", "title": "T", "steps": [)" + steps + "]}";
}
std::string SourceWithLines(const std::string& lines) {
  // The lines must bring their own two-space indent and final newline. The blank line after the
  // header is always there, and without a gate the closing brace follows the last step directly.
  return "@episode ep:01 \"T\" {\n\n" + lines + "}\n";
}

// Covers one step or a short run of steps per case. Values that fill a quoted slot are rewritten:
// a double quote becomes a single one and a line break becomes one space, with \r\n counted as one
// break, while a lone \r stays. Spoken text such as a NARRATOR line is not quoted, so its quotes
// and newlines come through unchanged.
TEST(DecompileTest, StepForms) {
  struct Case {
    std::string steps;  // JSON step list elements
    std::string lines;  // the source lines they give
  };
  // Some forms fold together or take defaults. A "you" step comes out as INNER_THOUGHT, just like
  // "inner_thought". Speaker names are upper-cased beyond ASCII, so é becomes É, while @mia keeps
  // its case. An affection delta always carries a sign, so 0 is written +0. An int signal with "="
  // sets a spaced value, and one with neither op nor value becomes +0. A mark event is quoted when
  // it holds a space or starts with a digit, and an absent one becomes "UNKNOWN_SIGNAL".
  const std::vector<Case> cases = {
      {R"({"type": "narrator", "text": "Rain. \"Cold\" rain."})",
       "  NARRATOR: Rain. \"Cold\" rain.\n"},
      {R"({"type": "inner_thought", "text": "Hm"}, {"type": "you", "text": "Two\nlines"})",
       "  INNER_THOUGHT: Hm\n  INNER_THOUGHT: Two\nlines\n"},
      {R"({"type": "dialogue", "character": "mia", "text": "Hi"})", "  MIA: Hi\n"},
      {R"({"type": "dialogue", "character": "élodie", "text": "Salut"})", "  ÉLODIE: Salut\n"},
      {R"({"type": "bg", "name": "park"}, {"type": "bg", "name": "room", "transition": "fade"})",
       "  @bg park\n  @bg room fade\n"},
      {R"({"type": "char_show", "character": "mia", "look": "happy", "transition": "slide"})",
       "  @mia happy slide\n"},
      {R"({"type": "bubble", "character": "mia", "bubble_type": "heart"})",
       "  @mia bubble heart\n"},
      {R"({"type": "music", "name": "calm"}, {"type": "music_stop"}, {"type": "sfx", "name": "door"})",
       "  @music calm\n  @music stop\n  @sfx door\n"},
      {R"({"type": "pause"})", "  @pause\n"},
      {R"({"type": "trick", "trick_type": "swipe", "prompt": "Say \"no\"\r\nnow"})",
       "  @trick swipe \"Say 'no' now\"\n"},
      {R"({"type": "butterfly", "description": "a\rb\nc"})", "  @butterfly \"a\rb c\"\n"},
      {R"({"type": "affection", "character": "mia", "delta": 0},)"
       R"({"type": "affection", "character": "mia", "delta": -2},)"
       R"({"type": "affection", "character": "mia", "delta": 3})",
       "  @affection mia +0\n  @affection mia -2\n  @affection mia +3\n"},
      {R"({"type": "cg_show", "name": "kiss", "content": "Two \"figures\""})",
       "  @cg kiss \"Two 'figures'\"\n"},
      {R"({"type": "minigame", "name": "lock", "description": "Pick it"})",
       "  @minigame lock \"Pick it\"\n"},
      {R"({"type": "text_message", "direction": "from", "character": "mia", "text": "u up?"})",
       "  @text from MIA: u up?\n"},
      {R"({"type": "phone_show", "messages": [{"type": "text_message", "direction": "to",)"
       R"( "character": "mia", "text": "yes"}]}, {"type": "phone_show"})",
       "  @phone {\n    @text to MIA: yes\n  }\n  @phone {\n  }\n"},
      {R"({"type": "achievement", "achievement_id": "FIRST", "name": "First \"one\"",)"
       R"( "rarity": "rare", "description": "Did it"})",
       "  @achievement FIRST {\n    name: \"First 'one'\"\n    rarity: rare\n"
       "    description: \"Did it\"\n  }\n"},
      {R"({"type": "signal", "kind": "int", "name": "TRUST", "op": "=", "value": 5},)"
       R"({"type": "signal", "kind": "int", "name": "TRUST", "op": "-", "value": 2},)"
       R"({"type": "signal", "kind": "int", "name": "TRUST", "op": "+", "value": 1},)"
       R"({"type": "signal", "kind": "int", "name": "TRUST"})",
       "  @signal int TRUST = 5\n  @signal int TRUST -2\n  @signal int TRUST +1\n"
       "  @signal int TRUST +0\n"},
      {R"({"type": "signal", "kind": "mark", "event": "MET_MIA"},)"
       R"({"type": "signal", "kind": "mark", "event": "ch1/done:2"},)"
       R"({"type": "signal", "kind": "mark", "event": "two words"},)"
       R"({"type": "signal", "kind": "mark", "event": "9LIVES"},)"
       R"({"type": "signal", "kind": "other"})",
       "  @signal mark MET_MIA\n  @signal mark ch1/done:2\n  @signal mark \"two words\"\n"
       "  @signal mark \"9LIVES\"\n  @signal mark \"UNKNOWN_SIGNAL\"\n"},
      // Missing values are written empty for the parser to report.
      {R"({"type": "bg"}, {"type": "dialogue"})", "  @bg \n  : \n"},
      // Numbers read as strings by their text; fractions truncate toward zero.
      {R"({"type": "bg", "name": 12}, {"type": "affection", "character": "mia", "delta": -2.9},)"
       R"({"type": "narrator", "text": true})",
       "  @bg 12\n  @affection mia -2\n  NARRATOR: \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    auto result = Decompile(EpisodeWithSteps(c.steps));
    ASSERT_TRUE(result.has_value()) << result.error().message();
    // All steps of a case belong to one episode, and index 0 is read just below.
    ASSERT_EQ(result->Episodes.size(), 1u);
    EXPECT_EQ(result->Episodes[0].Source, SourceWithLines(c.lines));
    // Even a missing value must stay silent here: a bg without a name gives "@bg " and no warning.
    EXPECT_TRUE(result->Warnings.empty());
  }
}

// An inner array in the step list is a concurrent group. Its first step keeps the plain form and
// later ones swap "@" for "&", except for the kinds that may not take it.
TEST(DecompileTest, ConcurrentGroupsTakeAmpersandOnlyWhereTheLanguageAllowsIt) {
  // The first group ends in a cg_show and the second in a choice, the two kinds that keep "@" in
  // any position. The third group is empty and must add no line at all.
  auto result = Decompile(EpisodeWithSteps(
      R"([{"type": "bg", "name": "park"}, {"type": "music", "name": "calm"},)"
      R"( {"type": "cg_show", "name": "sky", "content": "Blue"}],)"
      R"([{"type": "narrator", "text": "x"}, {"type": "sfx", "name": "a"},)"
      R"( {"type": "char_show", "character": "mia", "look": "sad"}, {"type": "signal",)"
      R"( "kind": "mark", "event": "E"}, {"type": "achievement", "achievement_id": "A"},)"
      R"( {"type": "choice", "options": [{"id": "a", "text": "A"}]}], [])"));
  ASSERT_TRUE(result.has_value()) << result.error().message();
  // The narrator line leads its group and has no marker to change. The achievement gives only an
  // id, yet its name, rarity and description lines are all written, with empty values. The option
  // without a mode becomes "safe".
  EXPECT_EQ(result->Episodes[0].Source,
            SourceWithLines("  @bg park\n  &music calm\n  @cg sky \"Blue\"\n"
                            "  NARRATOR: x\n  &sfx a\n  &mia sad\n  &signal mark E\n"
                            "  &achievement A {\n    name: \"\"\n    rarity: \n"
                            "    description: \"\"\n  }\n"
                            "  @choice {\n    @option a safe \"A\" {\n    }\n  }\n"));
}

// Exercises the recursive parts together: options holding steps, an if inside an option, and
// conditions that mix compounds, comparisons and operand functions.
TEST(DecompileTest, ChoicesIfsAndConditions) {
  // The input leaves gaps on purpose. The second option has no mode, no steps and no dc, the max
  // operand has a null among its args, the min operand has no args at all, and the last right
  // operand is of an unknown kind.
  auto result = Decompile(EpisodeWithSteps(R"(
    {"type": "choice", "options": [
      {"id": "brave_1", "mode": "brave", "text": "Jump \"now\"",
       "check": {"attr": "courage", "dc": 12.7},
       "steps": [{"type": "if", "condition": {"type": "check", "result": "success"},
                  "then": [{"type": "narrator", "text": "Made it"}],
                  "else": [{"type": "narrator", "text": "Fell"}]}]},
      {"id": "stay", "text": "Stay", "check": {"attr": "wit"}}]},
    {"type": "if",
     "condition": {"type": "compound", "op": "&&",
                   "left": {"type": "flag", "name": "MET_MIA"},
                   "right": {"type": "compound", "op": "||",
                             "left": {"type": "choice", "option": "brave_1", "result": "any"},
                             "right": {"type": "comparison", "op": ">=",
                                       "left": {"kind": "max", "args": [
                                           {"kind": "value", "name": "TRUST"},
                                           null,
                                           {"kind": "affection", "char": "mia"}]},
                                       "right": {"kind": "literal", "value": -3}}}},
     "then": []},
    {"type": "if",
     "condition": {"type": "comparison", "op": "==",
                   "left": {"kind": "min"}, "right": {"kind": "mystery"}},
     "then": [{"type": "pause"}]}
  )"));
  ASSERT_TRUE(result.has_value()) << result.error().message();
  // The dc of 12.7 is cut to 12 and the absent one reads as 0. The null arg vanishes together with
  // its comma, giving MAX(TRUST, affection.mia). The compound condition shows doubled parentheses
  // because @if adds a pair around the pair the compound writes itself. An empty "then" still gets
  // its braces, and an if without "else" gets no @else block.
  EXPECT_EQ(
      result->Episodes[0].Source,
      SourceWithLines("  @choice {\n"
                      "    @option brave_1 brave \"Jump 'now'\" {\n"
                      "      check {\n"
                      "        attr: courage\n"
                      "        dc: 12\n"
                      "      }\n"
                      "      @if (check.success) {\n"
                      "        NARRATOR: Made it\n"
                      "      }\n"
                      "      @else {\n"
                      "        NARRATOR: Fell\n"
                      "      }\n"
                      "    }\n"
                      "    @option stay safe \"Stay\" {\n"
                      "      check {\n"
                      "        attr: wit\n"
                      "        dc: 0\n"
                      "      }\n"
                      "    }\n"
                      "  }\n"
                      "  @if ((MET_MIA && (brave_1.any || MAX(TRUST, affection.mia) >= -3))) {\n"
                      "  }\n"
                      "  @if (MIN() == ) {\n"
                      "    @pause\n"
                      "  }\n"));
}

// An else branch may be a single step object as well as a list. An else-if chain uses the object
// form, and each link is written as an ordinary @if inside an @else block.
TEST(DecompileTest, ElseIfChainComesBackAsNestedElseBlocks) {
  // The first two else values are objects and the innermost is an array, so both forms are met in
  // one chain. The "id" on the outer step has no effect on the source.
  auto result = Decompile(EpisodeWithSteps(R"(
    {"id": "0001_ctrl", "type": "if", "condition": {"type": "flag", "name": "A"},
     "then": [{"type": "narrator", "text": "a"}],
     "else": {"type": "if", "condition": {"type": "flag", "name": "B"},
              "then": [{"type": "narrator", "text": "b"}],
              "else": {"type": "if", "condition": {"type": "flag", "name": "C"},
                       "then": [],
                       "else": [{"type": "narrator", "text": "other"}]}}}
  )"));
  ASSERT_TRUE(result.has_value()) << result.error().message();
  // Each link sits one level deeper than the one before: A is tested at 2 spaces, B at 4 and C at
  // 6, and the final narrator line stands at 8.
  EXPECT_EQ(result->Episodes[0].Source, SourceWithLines("  @if (A) {\n"
                                                        "    NARRATOR: a\n"
                                                        "  }\n"
                                                        "  @else {\n"
                                                        "    @if (B) {\n"
                                                        "      NARRATOR: b\n"
                                                        "    }\n"
                                                        "    @else {\n"
                                                        "      @if (C) {\n"
                                                        "      }\n"
                                                        "      @else {\n"
                                                        "        NARRATOR: other\n"
                                                        "      }\n"
                                                        "    }\n"
                                                        "  }\n"));
}

// Covers what surrounds the steps: the episode id and its fallback, the title and its default, and
// the gate, whether it comes from "gate" or from "ending".
TEST(DecompileTest, EpisodeHeadersAndGates) {
  struct Case {
    std::string name;
    std::string json;
    std::string source;
  };
  // A null gate gives way to the ending, but a real gate wins over it. Within a route "end" beats
  // "next", and a route with neither writes an empty @next. A route without "if" closes the chain,
  // so the number in its "else" is not looked at. An id built from branch_key and seq pads to two
  // digits, 3 giving b:03, and 12.9 is cut to 12. Steps that are not an array count as empty. With
  // no steps, the blank lines after the header and before the gate stand together.
  const std::vector<Case> cases = {
      {"ending as gate",
       R"({"episode_id": "s:01", "title": "Done", "steps": [], "gate": null,)"
       R"( "ending": {"type": "complete"}})",
       "@episode s:01 \"Done\" {\n\n\n  @gate {\n    @end complete\n  }\n}\n"},
      {"conditional next then unconditional end",
       R"({"episode_id": "s:02", "title": "G", "steps": [{"type": "pause"}],)"
       R"( "gate": {"if": {"type": "flag", "name": "WON"}, "next": "s:03",)"
       R"( "else": {"end": "bad_ending"}}, "ending": null})",
       "@episode s:02 \"G\" {\n\n  @pause\n\n  @gate {\n    @if (WON):\n      @next s:03\n"
       "    @else:\n      @end bad_ending\n  }\n}\n"},
      {"three routes with a compound and a dangling conditional",
       R"({"episode_id": "s:04", "steps": [],)"
       R"( "gate": {"if": {"type": "compound", "op": "||", "left": {"type": "flag", "name": "A"},)"
       R"( "right": {"type": "flag", "name": "B"}}, "next": "x", "else": {"if": {"type": "check",)"
       R"( "result": "fail"}, "next": "y", "end": "complete"}}})",
       "@episode s:04 \"Recovered Episode\" {\n\n\n  @gate {\n    @if ((A || B)):\n"
       "      @next x\n    @else @if (check.fail):\n      @end complete\n  }\n}\n"},
      {"unconditional route ends the chain",
       R"({"episode_id": "s:05", "title": "", "steps": [],)"
       R"( "gate": {"next": "s:06", "else": 7}, "ending": {"type": "complete"}})",
       "@episode s:05 \"Recovered Episode\" {\n\n\n  @gate {\n    @next s:06\n  }\n}\n"},
      {"route without a leaf", R"({"episode_id": "s:07", "steps": [], "gate": {}})",
       "@episode s:07 \"Recovered Episode\" {\n\n\n  @gate {\n    @next \n  }\n}\n"},
      {"empty ending type and empty ending object write no gate",
       R"([{"episode_id": "e1", "steps": 5, "ending": {"type": ""}},)"
       R"( {"episode_id": "e2", "ending": {}}])",
       "@episode e1 \"Recovered Episode\" {\n\n}\n"},
      {"id from branch key and seq", R"({"branch_key": "b", "seq": 3, "steps": []})",
       "@episode b:03 \"Recovered Episode\" {\n\n}\n"},
      {"id from a fractional seq",
       R"({"branch_key": "b", "seq": 12.9, "title": "a\nb", "steps": {}})",
       "@episode b:12 \"a b\" {\n\n}\n"},
      {"numeric episode id", R"({"episode_id": 42, "title": "\"Q\"", "steps": []})",
       "@episode 42 \"'Q'\" {\n\n}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = Decompile(c.json);
    ASSERT_TRUE(result.has_value()) << result.error().message();
    // Guards the index on the next line, which would otherwise read from an empty vector.
    ASSERT_FALSE(result->Episodes.empty());
    // Only the first episode is compared. In the case with e1 and e2, the second need only be
    // written without an error.
    EXPECT_EQ(result->Episodes[0].Source, c.source);
  }
}

// Numbers read as text come back exactly as written, and numbers of any size
// are read; a number value is the integer its text is, else truncated.
TEST(DecompileTest, NumbersKeepTheirText) {
  struct Case {
    // Pasted without quotes, so the JSON reader sees a number where a title string is expected.
    std::string title;  // a JSON number
    std::string header;
  };
  // Each of these would change if it went through a floating-point value and back: 12.50 would
  // lose its zero, 1e2 would turn into 100, the thirty-digit number would lose digits, and 1e400
  // is beyond the range of a double.
  const Case cases[] = {
      {"12.50", "@episode x \"12.50\" {"},
      {"1e2", "@episode x \"1e2\" {"},
      {"-0", "@episode x \"-0\" {"},
      {"1E+2", "@episode x \"1E+2\" {"},
      {"0.1e-5", "@episode x \"0.1e-5\" {"},
      {"-1.0", "@episode x \"-1.0\" {"},
      {"123456789012345678901234567890", "@episode x \"123456789012345678901234567890\" {"},
      {"1e400", "@episode x \"1e400\" {"},
  };
  for (const Case& c : cases) {
    auto result = Decompile(R"({"episode_id": "x", "title": )" + c.title + R"(, "steps": []})");
    ASSERT_TRUE(result.has_value()) << c.title << ": " << result.error().message();
    // The newline is part of the match, so nothing may follow the opening brace on the header
    // line.
    EXPECT_TRUE(result->Episodes[0].Source.starts_with(c.header + "\n"))
        << result->Episodes[0].Source;
  }
  // The same reader must also give integers. The "extra" field is not used by the step. It is
  // there because a huge number anywhere in the document must not make the parse fail.
  auto result = Decompile(EpisodeWithSteps(
      R"({"type": "affection", "character": "a", "delta": 1e400, "extra": -1e400},)"
      R"({"type": "affection", "character": "b", "delta": -1e-400},)"
      R"({"type": "affection", "character": "c", "delta": -2.9},)"
      R"({"type": "affection", "character": "d", "delta": 123456789012345678901234567890})"));
  ASSERT_TRUE(result.has_value()) << result.error().message();
  // Values too large for 64 bits stop at the maximum, 9223372036854775807, whether written as
  // 1e400 or as thirty digits. The tiny -1e-400 is cut to zero and so gets a plus sign, and -2.9
  // is cut to -2, not rounded to -3.
  EXPECT_EQ(result->Episodes[0].Source,
            SourceWithLines("  @affection a +9223372036854775807\n  @affection b +0\n"
                            "  @affection c -2\n  @affection d +9223372036854775807\n"));
}

// Checks which JSON shapes are accepted, seen through the file names they lead to. One case can
// then show both how many episodes were found and which ones.
TEST(DecompileTest, DocumentShapes) {
  struct Case {
    std::string name;
    std::string json;
    std::vector<std::string> files;
  };
  // Characters unfit for a name become "_", and leading ones are dropped, so a path such as
  // "/abs/path" gives abs_path. An id with nothing usable, like "!!!" or "..", becomes "episode",
  // and the second of these gets _2. An absent episode_id gives the position instead, episode_01,
  // even when branch_key and seq supply the id in the source. Suffixed names count as taken: the
  // second x becomes x_2, so the real x_2 has to become x_2_2.
  const std::vector<Case> cases = {
      {"one episode", R"({"episode_id": "a:01", "steps": []})", {"a_01.ds.md"}},
      {"array",
       R"([{"episode_id": "a:01"}, {"episode_id": "a:02"}])",
       {"a_01.ds.md", "a_02.ds.md"}},
      {"wrapper", R"({"episodes": [{"episode_id": "w"}], "version": 2})", {"w.ds.md"}},
      {"steps wins over episodes",
       R"({"episode_id": "solo", "steps": null, "episodes": [{"episode_id": "x"}]})",
       {"solo.ds.md"}},
      {"trailing text is ignored", R"({"episode_id": "t", "steps": []} garbage ][)", {"t.ds.md"}},
      {"names from ids and positions",
       R"([{"branch_key": "b", "seq": 3}, {"episode_id": "!!!"}, {"episode_id": "x"},)"
       R"( {"episode_id": "x"}, {"episode_id": "x_2"}, {"episode_id": "../../etc/passwd"},)"
       R"( {"episode_id": "/abs/path"}, {"episode_id": ".."}, {"episode_id": "a\u0000b\\c"}])",
       {"episode_01.ds.md", "episode.ds.md", "x.ds.md", "x_2.ds.md", "x_2_2.ds.md",
        "etc_passwd.ds.md", "abs_path.ds.md", "episode_2.ds.md", "a_b_c.ds.md"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = Decompile(c.json);
    ASSERT_TRUE(result.has_value()) << result.error().message();
    std::vector<std::string> files;
    for (const EpisodeFile& file : result->Episodes) files.push_back(file.Name);
    // Comparing whole vectors pins the order and the number of files as well as their names.
    EXPECT_EQ(files, c.files);
  }
}

// Each input fails at one defined stage: the parse, the search for episodes, or the writing of one
// episode. Only the last adds the prefix with the episode's position, counted from one.
TEST(DecompileTest, Errors) {
  struct Case {
    std::string json;
    // The full message, or only its start when it ends in a colon and a space.
    std::string error;
  };
  // Where a document has two faults, the case fixes which is reported. In the list with an object
  // lacking an id and then a 3, the 3 wins, because the list is checked before any episode is
  // written. A seq of 0 counts as missing. A flag without a name is no error, so the compound with
  // such a flag on the left fails on its right side. A nested list inside phone messages meets the
  // same group check as one in steps.
  const std::vector<Case> cases = {
      {"", "parse json: "},
      {"{\"steps\": [}", "parse json: "},
      {"null", "json does not look like compiled DS output"},
      {"42", "json does not look like compiled DS output"},
      {R"({"title": "x"})", "json does not look like compiled DS output"},
      {R"({"episodes": {"a": 1}})", "json does not look like compiled DS output"},
      {"[]", "json contains no episodes"},
      {R"({"episodes": []})", "json contains no episodes"},
      {R"([{"title": "no id"}, 3])", "episode 2 is not an object"},
      {R"([{"episode_id": "a"}, {"title": "no id"}])", "episode 2: missing episode_id"},
      {R"({"branch_key": "b", "seq": 0, "steps": []})", "episode 1: missing episode_id"},
      {R"({"seq": 2, "steps": []})", "episode 1: missing episode_id"},
      {EpisodeWithSteps("null"), "episode 1: steps contains a non-object item"},
      {EpisodeWithSteps(R"("narrator")"), "episode 1: steps contains a non-object item"},
      {EpisodeWithSteps(R"([{"type": "pause"}, 1])"),
       "episode 1: concurrent group contains a non-object step"},
      {EpisodeWithSteps(R"({"type": "choice"})"), "episode 1: choice has no options"},
      {EpisodeWithSteps(R"({"type": "choice", "options": []})"),
       "episode 1: choice has no options"},
      {EpisodeWithSteps(R"({"type": "choice", "options": [{"id": "a"}, "b"]})"),
       "episode 1: choice option is not an object"},
      {EpisodeWithSteps(R"({"type": "if", "then": []})"), "episode 1: condition is not an object"},
      {EpisodeWithSteps(R"({"type": "if", "condition": {"type": "unknown"}})"),
       "episode 1: unsupported condition type \"unknown\""},
      {EpisodeWithSteps(R"({"type": "if", "condition": {"type": "flag"}, "else": "x"})"),
       "episode 1: if else branch is not a step or step list"},
      {EpisodeWithSteps(R"({"type": "if", "condition": {"type": "comparison", "left": null}})"),
       "episode 1: comparison condition has no left operand"},
      {EpisodeWithSteps(
           R"({"type": "if", "condition": {"type": "comparison", "left": {"kind": "literal"}}})"),
       "episode 1: comparison condition has no right operand"},
      {EpisodeWithSteps(R"({"type": "if", "condition": {"type": "compound", "left":)"
                        R"( {"type": "flag"}, "right": {"type": "x\ty"}}})"),
       "episode 1: unsupported condition type \"x\\ty\""},
      {EpisodeWithSteps(R"({"type": "phone_show", "messages": [[{"type": "pause"}, null]]})"),
       "episode 1: concurrent group contains a non-object step"},
      {R"({"episode_id": "a", "steps": [], "gate": []})", "episode 1: gate is not an object"},
      {R"({"episode_id": "a", "steps": [], "gate": {"if": {"type": "flag"}, "else": "b"}})",
       "episode 1: gate else branch is not an object"},
      {R"({"episode_id": "a", "steps": [], "gate": {"if": 3}})",
       "episode 1: condition is not an object"},
      {R"([{"episode_id": "a"}, {"episode_id": "b", "gate": {"if": {"type": "comparison",)"
       R"( "left": {"kind": "value"}, "right": 4}}}])",
       "episode 2: comparison condition has no right operand"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto result = Decompile(c.json);
    ASSERT_FALSE(result.has_value());
    // The rest of a parse message is worded by the JSON reader, so these cases fix just the prefix
    // and require that some detail follows it.
    if (c.error.ends_with(": ")) {
      EXPECT_TRUE(result.error().message().starts_with(c.error)) << result.error().message();
      EXPECT_GT(result.error().message().size(), c.error.size());
    } else {
      EXPECT_EQ(result.error().message(), c.error);
    }
  }
}

// Warnings from all episodes share one list, and none of them stops the run.
TEST(DecompileTest, WarningsInTheOrderRaised) {
  // The bg named park appears in both episodes with different URLs, which shows that asset records
  // last from one episode to the next.
  auto result = Decompile(R"([
    {"episode_id": "a", "steps": [
      {"type": "gift_offer", "content": "x"},
      {"type": "cg_show", "name": "kiss", "url": "https://cdn/x/cg/kiss.png"},
      {"type": "bg", "name": "park", "url": "https://cdn/x/bg/park.png"}]},
    {"episode_id": "b", "steps": [
      {"type": "bg", "name": "park", "url": "https://cdn/x/bg/park_night.png"},
      {"type": "sfx_play", "name": "door"}, {"name": "typeless"}]}])");
  ASSERT_TRUE(result.has_value()) << result.error().message();
  // The asset conflict comes last although its step stands before the sfx_play step. It is raised
  // when the mapping is written, after every episode, while the others are raised as their steps
  // are reached. ElementsAre also fails on an extra or missing warning.
  EXPECT_THAT(Messages(result->Warnings),
              ElementsAre("skipped unsupported step type \"gift_offer\"",
                          "cg \"kiss\" missing content; used a placeholder",
                          "skipped unsupported step type \"sfx_play\"",
                          "skipped unsupported step type \"\"",
                          "asset \"park\" has conflicting URLs; kept \"bg/park.png\" and ignored "
                          "\"bg/park_night.png\""));
  // The unsupported step leaves no line or gap behind, while the cg without content stays and gets
  // placeholder text built from its name.
  EXPECT_EQ(result->Episodes[0].Source,
            "@episode a \"Recovered Episode\" {\n\n"
            "  @cg kiss \"Recovered CG content for kiss.\"\n  @bg park\n}\n");
  // The URLs are split into a shared base_url and paths relative to it. The first URL seen for
  // park is kept, and the later one appears only in the warning.
  EXPECT_EQ(result->Mapping,
            "{\n"
            "  \"base_url\": \"https://cdn/x\",\n"
            "  \"assets\": {\n"
            "    \"bg\": {\n"
            "      \"park\": \"bg/park.png\"\n"
            "    },\n"
            "    \"characters\": {},\n"
            "    \"music\": {},\n"
            "    \"sfx\": {},\n"
            "    \"cg\": {\n"
            "      \"kiss\": \"cg/kiss.png\"\n"
            "    },\n"
            "    \"minigames\": {}\n"
            "  }\n"
            "}\n");
}

// Has a step of each kind that feeds the mapping, along with steps that must add nothing to it.
TEST(DecompileTest, MappingFromEveryAssetStep) {
  // Three of the assets sit in a concurrent group, so records must be gathered there too. The
  // minigame is recorded from game_url, and its "url" is passed over. The cg with an empty URL and
  // the bg with an empty name are left out, but a look under an empty character name is kept.
  auto result = Decompile(R"({"episode_id": "a", "steps": [
      {"type": "bg", "name": "park", "url": "https://cdn.example/s/bg/park.png"},
      {"type": "music", "name": "calm", "url": "https://cdn.example/s/music/calm.mp3"},
      [{"type": "sfx", "name": "door", "url": "https://cdn.example/s/sfx/door.ogg"},
       {"type": "char_show", "character": "mia", "look": "happy",
        "url": "https://cdn.example/s/characters/mia/happy.png"},
       {"type": "char_show", "character": "mia", "look": "sad",
        "url": "https://cdn.example/s/characters/mia/sad.png"},
       {"type": "char_show", "character": "", "look": "ghost",
        "url": "https://cdn.example/s/characters/ghost.png"}],
      {"type": "minigame", "name": "lock", "description": "d",
       "game_url": "https://cdn.example/s/minigames/lock/index.html", "url": "ignored"},
      {"type": "cg_show", "name": "sky", "content": "c", "url": ""},
      {"type": "bg", "name": "", "url": "https://cdn.example/s/bg/unnamed.png"},
      {"type": "bg", "name": "park", "url": "https://cdn.example/s/bg/park.png"},
      {"type": "music", "name": "<&>", "url": "https://cdn.example/s/music/x&y.mp3"}]})");
  ASSERT_TRUE(result.has_value()) << result.error().message();
  // The park background appears twice with the same URL, and such a repeat is not a conflict.
  EXPECT_TRUE(result->Warnings.empty());
  EXPECT_EQ(result->Mapping,
            "{\n"
            "  \"base_url\": \"https://cdn.example/s\",\n"
            "  \"assets\": {\n"
            "    \"bg\": {\n"
            "      \"park\": \"bg/park.png\"\n"
            "    },\n"
            "    \"characters\": {\n"
            "      \"\": {\n"
            "        \"ghost\": \"characters/ghost.png\"\n"
            "      },\n"
            "      \"mia\": {\n"
            "        \"happy\": \"characters/mia/happy.png\",\n"
            "        \"sad\": \"characters/mia/sad.png\"\n"
            "      }\n"
            "    },\n"
            "    \"music\": {\n"
            "      \"\\u003c\\u0026\\u003e\": \"music/x\\u0026y.mp3\",\n"
            "      \"calm\": \"music/calm.mp3\"\n"
            "    },\n"
            "    \"sfx\": {\n"
            "      \"door\": \"sfx/door.ogg\"\n"
            "    },\n"
            "    \"cg\": {},\n"
            "    \"minigames\": {\n"
            "      \"lock\": \"minigames/lock/index.html\"\n"
            "    }\n"
            "  }\n"
            "}\n");
}

// A story with nothing to map still gets a complete mapping file, not empty text.
TEST(DecompileTest, StoryWithoutAssetsHasTheEmptyMapping) {
  // The step has a name but an empty URL, so it is written to the source and leaves no asset
  // record.
  auto result =
      Decompile(R"({"episode_id": "a", "steps": [{"type": "bg", "name": "p", "url": ""}]})");
  ASSERT_TRUE(result.has_value()) << result.error().message();
  // All six categories are present as empty objects, and base_url is empty because there is no URL
  // to take it from.
  EXPECT_EQ(
      result->Mapping,
      "{\n  \"base_url\": \"\",\n  \"assets\": {\n    \"bg\": {},\n    \"characters\": {},\n"
      "    \"music\": {},\n    \"sfx\": {},\n    \"cg\": {},\n    \"minigames\": {}\n  }\n}\n");
}

// Nesting as deep as the JSON reader accepts is written without trouble.
TEST(DecompileTest, DeepNesting) {
  // Each level is an if object and its "then" array, inside the episode
  // object and its "steps" array.
  constexpr int kLevels = (json::kMaxDepth - 2) / 2;
  std::string steps;
  // Each round opens an object and an array and leaves both open, so the loop below must run the
  // same number of times to close them.
  for (int i = 0; i < kLevels; ++i)
    steps += R"({"type": "if", "condition": {"type": "flag", "name": "F"}, "then": [)";
  for (int i = 0; i < kLevels; ++i) steps += "]}";
  auto result = Decompile(EpisodeWithSteps(steps));
  ASSERT_TRUE(result.has_value()) << result.error().message();
  // The innermost block closes at two spaces per level. If kMaxDepth were 10, kLevels would be 4
  // and its brace would stand after 8 spaces. No shallower line has that much indent, so a match
  // shows that the deepest level was written.
  EXPECT_NE(result->Episodes[0].Source.find(std::string(2 * kLevels, ' ') + "}\n"),
            std::string::npos);

  // Each compound is one level, inside the episode, its steps and the if.
  constexpr int kConditionLevels = json::kMaxDepth - 4;
  // This innermost flag object takes the fourth of the levels subtracted above.
  std::string condition = R"({"type": "flag", "name": "F"})";
  for (int i = 0; i < kConditionLevels; ++i) {
    // Built from the inside out, with the growing part on the left, so that all the opening
    // parentheses come together at the front of the text.
    condition = R"({"type": "compound", "op": "&&", "left": )" + condition +
                R"(, "right": {"type": "flag", "name": "G"}})";
  }
  // The step has no "then", which is accepted, so the condition alone uses up the remaining depth.
  result = Decompile(EpisodeWithSteps(R"({"type": "if", "condition": )" + condition + "}"));
  ASSERT_TRUE(result.has_value()) << result.error().message();
  // One parenthesis for each compound and one from @if itself. Two compounds would give "(((F &&
  // G)", which is three.
  EXPECT_NE(result->Episodes[0].Source.find(std::string(kConditionLevels + 1, '(') + "F && G)"),
            std::string::npos);

  // Goes past the limit by ten arrays. The error must come from the parse, since the writers
  // recurse once per level and rely on the reader to bound the depth.
  std::string too_deep(json::kMaxDepth + 10, '[');
  result = Decompile(too_deep);
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().message().starts_with("parse json: "));
}

}  // namespace
}  // namespace decompiler

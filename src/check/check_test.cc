/*
 * Runs small in-memory stories through CheckStory and compares the findings with exact
 * expectations. The table tests build documents, mostly with Episode, and hand them to RunCases,
 * which reads the findings back as short strings through Findings. Where a message, a suggestion
 * or a whole span matters, a test calls CheckStory directly. Two tests compare runs with different
 * thread counts, one of them on damaged text whose findings must also print as well-formed JSON.
 * Expected positions follow from the line layout that Episode produces, so a change to that helper
 * shifts the tables.
 */
#include "check/check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "check/format.h"
#include "json/reader.h"
#include "resolver/resolver.h"

namespace check {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// One episode file around body, closed by a gate to next (or an ending).
std::string Episode(const std::string& id, const std::string& body,
                    const std::string& gate = "@end complete") {
  return "@episode " + id + " \"T\" {\n" + body + "@gate { " + gate + " }\n}\n";
}

// "line:col CODE" for each finding of the story, for compact tables.
std::vector<std::string> Findings(const std::vector<Document>& documents,
                                  const CheckOptions& options = {}) {
  std::vector<std::string> out;
  for (const Diagnostic& d : CheckStory(documents, options)) {
    // The file name is part of each string, so a table also pins down the order of findings across
    // documents.
    out.push_back(d.File + ":" + std::to_string(d.At.Line) + ":" + std::to_string(d.At.Col) + " " +
                  d.Code);
  }
  return out;
}

// One table row: a story and the exact list of findings it must give, in order. An empty want
// means that the story must give no finding at all, which the "must not trigger" rows rely on.
struct Case {
  std::string name;
  std::vector<Document> documents;
  std::vector<std::string> want;
};

// The trace names the row in a failure message, and EXPECT rather than ASSERT lets the remaining
// rows run after a mismatch.
void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(Findings(c.documents), ElementsAreArray(c.want));
  }
}

TEST(CheckTest, SyntaxAndValidationErrorsGainPositions) {
  RunCases({
      {"syntax error at the token it names",
       {{"a.ds", "@episode e:01 \"T\" {\n  @bg\n}\n"}},
       {"a.ds:3:1 SYNTAX"}},
      {"text message error without a column keeps its line",
       {{"a.ds", "@episode e:01 \"T\" {\n  @text sideways\n}\n"}},
       {"a.ds:2:9 SYNTAX"}},
      {"validation errors sorted by place, not by pass",
       {{"a.ds", "@episode e:01 \"T\" {\n  @signal int lower = 1\n  @alice smile wobble\n}\n"}},
       {"a.ds:1:1 MISSING_TERMINAL", "a.ds:2:3 INVALID_SIGNAL_NAME",
        "a.ds:3:3 INVALID_TRANSITION"}},
      {"a condition error points at the condition",
       {{"a.ds", Episode("e:01", "  @if (check.success) {\n    NARRATOR: x\n  }\n")}},
       {"a.ds:2:8 INVALID_CONDITION"}},
      {"every file of the story is reported",
       {{"a.ds", "@episode"}, {"b.ds", "@episode e:02 \"T\" {\n}\n"}},
       {"a.ds:1:9 SYNTAX", "b.ds:1:1 MISSING_TERMINAL"}},
  });
}

// Text that the parser passes over is reported where it starts. The last row keeps well-formed
// dialogue, directives and comments quiet.
TEST(CheckTest, SkippedText) {
  RunCases({
      {"no space after the colon",
       {{"a.ds", Episode("e:01", "  NARRATOR:The bell rings twice.\n")}},
       {"a.ds:2:3 SKIPPED_TEXT"}},
      {"a directive without its @",
       {{"a.ds", Episode("e:01", "  bg pier\n")}},
       {"a.ds:2:3 SKIPPED_TEXT"}},
      {"must not trigger: dialogue, directives and comments",
       {{"a.ds", Episode("e:01", "  NARRATOR: The bell.\n  @bg pier\n  // bg pier\n")}},
       {}},
  });
  // The tables show only code and start, so the suggestions and the exclusive end are checked here
  // on their own.
  const std::vector<Diagnostic> found = CheckStory(
      std::vector<Document>{{"a.ds", Episode("e:01", "  NARRATOR:The bell.\n  bg pier\n")}}, {});
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].Suggestion, "NARRATOR: The bell.");
  // "NARRATOR:The bell." has 18 characters and starts at column 3, so the exclusive end is column
  // 21.
  EXPECT_EQ(found[0].At, (ast::Span{2, 3, 2, 21}));
  EXPECT_EQ(found[1].Suggestion, "@bg pier");
}

// A misspelled directive parses as a character directive, so the rows mark the border between a
// slip and a real character name. In the "Musik" row the speaking line is in another document than
// the directive, so names have to be pooled over the story before anything is judged.
TEST(CheckTest, UnknownDirective) {
  RunCases({
      {"a keyword in another letter case takes the skipped delta with it",
       {{"a.ds", Episode("e:01", "  @Affection Ann +1\n")}},
       {"a.ds:2:3 UNKNOWN_DIRECTIVE"}},
      {"within the slip limit of a keyword",
       {{"a.ds", Episode("e:01", "  @musik rain\n")}},
       {"a.ds:2:3 UNKNOWN_DIRECTIVE"}},
      {"a keyword where it does not begin a statement",
       {{"a.ds", Episode("e:01", "  @if (A) {\n    @gate open\n  }\n")}},
       {"a.ds:3:5 UNKNOWN_DIRECTIVE"}},
      {"must not trigger: a character called Musik who also speaks",
       {{"a.ds", Episode("e:01", "  @musik rain\n", "@next e:02")},
        {"b.ds", Episode("e:02", "  Musik: Hi.\n")}},
       {}},
      {"must not trigger: a posed line, or a name far from every keyword",
       {{"a.ds", Episode("e:01", "  Music [smile]: La.\n  @alice smile\n")}},
       {}},
  });
  const std::vector<Diagnostic> found =
      CheckStory(std::vector<Document>{{"a.ds", Episode("e:01", "  @Affection Ann +1\n")}}, {});
  // Exactly one finding: the passed-over "+1" must not show up as a second one with the code
  // SKIPPED_TEXT. The finding's span covers it instead, 17 characters from column 3 to the
  // exclusive end 20, so the suggestion can replace the whole statement.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Suggestion, "@affection Ann +1");
  EXPECT_EQ(found[0].At, (ast::Span{2, 3, 2, 20}));
}

TEST(CheckTest, SpeakerTypo) {
  const std::string cast = "  Ann: One.\n  Ann: Two.\n  Ann: Three.\n";
  RunCases({
      {"close to NARRATOR",
       {{"a.ds", Episode("e:01", "  NARATOR: Fog rolls in.\n")}},
       {"a.ds:2:3 SPEAKER_TYPO"}},
      {"close to a speaker of three lines",
       {{"a.ds", Episode("e:01", cast + "  Anne: Four.\n")}},
       {"a.ds:5:3 SPEAKER_TYPO"}},
      {"must not trigger: a second speaker with two lines",
       {{"a.ds", Episode("e:01", cast + "  Anna: Four.\n  Anna: Five.\n")}},
       {}},
      {"must not trigger: a speaker close only to a minor one",
       {{"a.ds", Episode("e:01", "  Bob: One.\n  Rob: Two.\n")}},
       {}},
  });
}

// Each rule here needs the facts of several documents or of the gates between them. Ids are
// compared as written: a gate to "e:2" does not find "e:02", so the target is missing and the
// episode it might have meant is also unreachable. Every episode of a silent loop gets its own
// finding, and a single pause anywhere in the loop silences them all.
TEST(CheckTest, StoryWideChecks) {
  RunCases({
      {"the same episode id twice, at both places",
       {{"a.ds", Episode("e:01", "")}, {"b.ds", Episode("e:01", "  @pause\n")}},
       {"a.ds:1:1 DUPLICATE_EPISODE", "b.ds:1:1 DUPLICATE_EPISODE"}},
      {"three copies: each names the first other place and counts the rest",
       {{"a.ds", Episode("e:01", "  @pause\n")},
        {"b.ds", Episode("e:01", "  @pause\n")},
        {"c.ds", Episode("e:01", "  @pause\n")}},
       {"a.ds:1:1 DUPLICATE_EPISODE", "b.ds:1:1 DUPLICATE_EPISODE", "c.ds:1:1 DUPLICATE_EPISODE"}},
      {"a gate to no episode",
       {{"a.ds", Episode("e:01", "  @pause\n", "@next e:2")}, {"b.ds", Episode("e:02", "")}},
       {"a.ds:3:9 MISSING_TARGET", "b.ds:1:1 UNREACHABLE_EPISODE"}},
      {"must not trigger: every target exists and is reached",
       {{"a.ds", Episode("e:01", "  @pause\n", "@next e:02")}, {"b.ds", Episode("e:02", "")}},
       {}},
      {"an episode after an unconditional route is not reached",
       {{"a.ds", Episode("e:01", "  @pause\n", "@next e:02 @next e:03")},
        {"b.ds", Episode("e:02", "")},
        {"c.ds", Episode("e:03", "")}},
       {"c.ds:1:1 UNREACHABLE_EPISODE"}},
      {"a conditional route counts as taken",
       {{"a.ds", Episode("e:01", "  @pause\n", "@if (A): @next e:03 @else: @next e:02")},
        {"b.ds", Episode("e:02", "")},
        {"c.ds", Episode("e:03", "")}},
       {}},
      {"gates looping through episodes that never wait",
       {{"a.ds", Episode("e:01", "  NARRATOR: a\n", "@next e:02")},
        {"b.ds", Episode("e:02", "  NARRATOR: b\n", "@next e:01")}},
       {"a.ds:1:1 SILENT_LOOP", "b.ds:1:1 SILENT_LOOP"}},
      {"an episode looping to itself",
       {{"a.ds", Episode("e:01", "", "@next e:01")}},
       {"a.ds:1:1 SILENT_LOOP"}},
      {"must not trigger: a loop with a pause in it",
       {{"a.ds", Episode("e:01", "  NARRATOR: a\n", "@next e:02")},
        {"b.ds", Episode("e:02", "  @pause\n", "@next e:01")}},
       {}},
      {"a condition on another episode's option",
       {{"a.ds", Episode("e:01",
                         "  @choice {\n    @option x safe \"X\" {\n    }\n    @option y safe \"Y\" "
                         "{\n    }\n  }\n",
                         "@next e:02")},
        {"b.ds", Episode("e:02", "  @if (x.any) {\n    NARRATOR: x\n  }\n")}},
       {"b.ds:2:8 OTHER_EPISODE_CHOICE"}},
      {"must not trigger: a condition on the episode's own option",
       {{"a.ds", Episode("e:01",
                         "  @choice {\n    @option x safe \"X\" {\n    }\n    @option y safe \"Y\" "
                         "{\n    }\n  }\n",
                         "@if (x.any): @end complete @else: @end bad_ending")}},
       {}},
  });
}

TEST(CheckTest, DuplicateEpisodesNameTheOtherPlace) {
  const std::vector<Document> story = {{"a.ds", Episode("e:01", "  @pause\n")},
                                       {"b.ds", Episode("e:01", "  @pause\n")},
                                       {"c.ds", Episode("e:01", "  @pause\n")}};
  const std::vector<Diagnostic> found = CheckStory(story, {});
  ASSERT_EQ(found.size(), 3u);
  // With three copies, each finding names the first of the two others in document order and counts
  // the one left. For a.ds that is b.ds, and for b.ds it is a.ds.
  EXPECT_EQ(found[0].Message, "episode \"e:01\" is also defined at b.ds:1:1 and 1 more places");
  EXPECT_EQ(found[1].Message, "episode \"e:01\" is also defined at a.ds:1:1 and 1 more places");
  EXPECT_EQ(found[0].Severity, Severity::kError);
}

TEST(CheckTest, MissingAssetsInTheTermsOfTheEmitter) {
  auto mapping = resolver::ParseMapping(
      R"({"base_url": "https://cdn/", "assets": {"bg": {"pier": "p.png"}}})");
  ASSERT_TRUE(mapping.has_value()) << mapping.error().message();
  CheckOptions options;
  // The options keep a bare pointer, so the mapping has to outlive the call to CheckStory.
  options.Assets = &*mapping;
  const std::vector<Document> story = {{"a.ds", Episode("e:01", "  @bg pier\n  @bg dock\n")}};
  const std::vector<Diagnostic> found = CheckStory(story, options);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Code, "MISSING_ASSET");
  EXPECT_EQ(found[0].At.Line, 3);
  // rfind with start 0 tests for a prefix. The rest of the message comes from the resolver and is
  // left open.
  EXPECT_EQ(found[0].Message.rfind("bg \"dock\": ", 0), 0u) << found[0].Message;
  EXPECT_THAT(Findings(story), IsEmpty());  // without a mapping nothing is looked up
}

TEST(CheckTest, ResultsDoNotDependOnTheThreadCount) {
  std::vector<Document> story;
  for (int i = 0; i < 40; ++i) {
    const std::string id = "e:" + std::to_string(i + 1);
    // Gates skip one episode: e:1 leads to e:3, and the last two, e:39 and e:40, lead to e:41 and
    // e:42, which do not exist. The story thus gives findings from single documents and story-wide
    // ones alike.
    story.push_back({"f" + std::to_string(i) + ".ds",
                     Episode(id, "  bg x\n  NARATOR: y\n", "@next e:" + std::to_string(i + 3))});
  }
  CheckOptions one;
  one.Threads = 1;
  const std::string want = FormatText(CheckStory(story, one));
  // Guards the comparison below, which would prove nothing if both sides were empty.
  ASSERT_FALSE(want.empty());
  // 64 threads are more than the 40 documents, so some workers may find nothing to do.
  for (const unsigned threads : {2u, 3u, 8u, 64u}) {
    CheckOptions many;
    many.Threads = threads;
    EXPECT_EQ(FormatText(CheckStory(story, many)), want) << threads << " threads";
  }
}

// Damaged sources (seeded byte changes of a story with many constructs)
// never break the findings' invariants: a known place inside the document
// with the end after the start, a code, a file of the story, and the same
// list whatever the thread count.
TEST(CheckTest, DamagedSourcesKeepTheInvariants) {
  const std::string base =
      Episode("e:01",
              "  NARRATOR: Hi.\n  Ann [smile]: Yes.\n  @bg pier fade\n"
              "  @choice {\n    @option a brave \"A\" {\n      check { attr: STR "
              "dc: 3 }\n      @if (check.success) {\n        @pause\n      }\n"
              "    }\n    @option b safe \"B\" {\n    }\n  }\n"
              "  @if (a.any && MAX(X, 2) >= 1) {\n    @musik rain\n  }\n",
              "@if (a.any): @next e:02 @else: @end complete");
  // Mostly characters with a meaning in the syntax, so that edits hit the structure. The last
  // three bytes are inserted one at a time: 0xC3 and 0xA9 form a UTF-8 character only when they
  // happen to meet, and 0xFF is never valid.
  const std::string bytes = "@&:{}[]()\"\n x.=<>!|-+1\xC3\xA9\xFF";
  std::uint32_t seed = 12345;
  // Unsigned arithmetic wraps at 2^32 by definition, so the sequence is the same on every
  // platform. The result uses bits 16 to 30, a range of 0 to 32767, because the low bits of such a
  // generator repeat after short periods.
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;  // a fixed generator: the cases never change
    return (seed >> 16) & 0x7FFF;
  };
  for (int round = 0; round < 300; ++round) {
    std::vector<Document> story = {{"a.ds", base}, {"b.ds", Episode("e:02", "  @pause\n")}};
    for (Document& document : story) {
      const int edits = 1 + static_cast<int>(next() % 4);
      for (int edit = 0; edit < edits; ++edit) {
        // The extra 1 makes the end of the text a possible place, which insert accepts. Erasing
        // and overwriting need an existing byte and skip that place. It also keeps the modulo from
        // dividing by zero.
        const std::size_t at = next() % (document.Text.size() + 1);
        const char byte = bytes[next() % bytes.size()];
        switch (next() % 3) {
          case 0:
            document.Text.insert(at, 1, byte);
            break;
          case 1:
            if (at < document.Text.size()) document.Text.erase(at, 1);
            break;
          default:
            if (at < document.Text.size()) document.Text[at] = byte;
            break;
        }
      }
    }
    CheckOptions one;
    one.Threads = 1;
    CheckOptions two;
    two.Threads = 2;
    const std::vector<Diagnostic> found = CheckStory(story, one);
    // Compares every field of every finding, order included. A mismatch ends the test and prints
    // the damaged first document.
    ASSERT_EQ(found, CheckStory(story, two)) << story[0].Text;
    for (const Diagnostic& d : found) {
      SCOPED_TRACE(FormatText(std::vector<Diagnostic>{d}));
      EXPECT_TRUE(d.File == "a.ds" || d.File == "b.ds");
      EXPECT_FALSE(d.Code.empty());
      EXPECT_GE(d.At.Line, 1);
      EXPECT_GE(d.At.Col, 1);
      // The end may equal the start, which is how a finding marks a point rather than a range.
      EXPECT_TRUE(d.At.EndLine > d.At.Line ||
                  (d.At.EndLine == d.At.Line && d.At.EndCol >= d.At.Col));
    }
    EXPECT_TRUE(json::IsWellFormed(FormatSarif(found)));
    const std::string lines = FormatJsonLines(found);
    // Checks each line as a JSON value of its own. The loop relies on the newline that
    // FormatJsonLines puts after each record: without the last one, find would return npos and end
    // + 1 would wrap around to 0.
    for (std::size_t begin = 0; begin < lines.size();) {
      const std::size_t end = lines.find('\n', begin);
      EXPECT_TRUE(json::IsWellFormed(lines.substr(begin, end - begin)));
      begin = end + 1;
    }
  }
}

// The same single finding passes or fails by strictness alone, an error fails even under the
// lenient setting, and an empty list passes under the strict one.
TEST(CheckTest, StrictnessDecidesWhetherWarningsFail) {
  const std::vector<Diagnostic> warnings = {
      Diagnostic{"a.ds", {1, 1, 1, 1}, Severity::kWarning, "SKIPPED_TEXT", "x", std::nullopt}};
  EXPECT_FALSE(Fails(warnings, Strictness::kErrorsFail));
  EXPECT_TRUE(Fails(warnings, Strictness::kWarningsFail));
  std::vector<Diagnostic> errors = warnings;
  errors[0].Severity = Severity::kError;
  EXPECT_TRUE(Fails(errors, Strictness::kErrorsFail));
  EXPECT_FALSE(Fails({}, Strictness::kWarningsFail));
}

}  // namespace
}  // namespace check

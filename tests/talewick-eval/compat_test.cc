// talewick-eval compat on real session directories and traces, against the
// fixtures in testdata/compat: the original story, its first two options
// swapped, a wording edit, and the first option removed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "e2e.h"
#include "support/strings.h"

namespace talewick_e2e {
namespace {

using test_support::TempDir;

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  // Without an error_code argument the iterator throws when dir cannot be read, so a missing
  // session directory fails the test instead of looking empty.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A session over the original story with the responses given, each a step.
std::string SessionWith(const TempDir& temp, const std::vector<std::string>& responses) {
  // The name is fixed, so one TempDir has room for one session; the loop over cases below makes a
  // new TempDir each time for that reason.
  const std::string dir = temp.Path("s");
  const auto start = RunEval({"session", "start", "--session-dir", dir, "compat/original.json"});
  EXPECT_EQ(start.exit_code, 0) << start.err;
  for (const std::string& response : responses) {
    const auto step = RunEval({"session", "step", "--session-dir", dir, response});
    // A failed step is recorded but does not stop the loop, so later failures may only follow from
    // the first one.
    EXPECT_EQ(step.exit_code, 0) << step.err;
  }
  return dir;
}

// Records a session, compares it with each story, and checks that the comparison leaves the
// session directory as it was. Both identical outcomes exit with 0, while a divergence or a break
// exits with 1.
TEST(CompatCommandTest, SessionAgainstEachFixture) {
  struct Case {
    std::vector<std::string> responses;
    std::string story;
    int exit_code;
    std::string first_line;
  };
  // The number 1 picks by position, so swapping the options sends it to a different one and the
  // story diverges. The last case answers with the option's ID instead, which no longer exists in
  // the story without that option, so the replay breaks.
  const Case cases[] = {
      {{"1", ""}, "compat/original.json", 0, "identical"},
      {{"1", ""}, "compat/reworded.json", 0, "identical (texts changed)"},
      {{"1", ""}, "compat/swapped.json", 1, "diverges at response 0"},
      {{"game", ""},
       "compat/removed.json",
       1,
       "breaks at response 0: option \"game\" is not visible here"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.story);
    const TempDir temp = MustTempDir();
    const std::string dir = SessionWith(temp, test.responses);
    // The contents of session.json and the list of names are both taken before the run: the first
    // would show a rewritten session, the second a file added or left behind.
    const std::string before = MustRead(dir + "/session.json");
    const std::vector<std::string> names = Names(dir);
    const auto run = RunEval({"compat", "--session-dir", dir, test.story});
    EXPECT_EQ(run.exit_code, test.exit_code) << run.err;
    // The added line break makes the match cover the whole first line; without it, "identical"
    // would also accept "identical (texts changed)".
    EXPECT_TRUE(run.out.starts_with(test.first_line + "\n")) << run.out;
    EXPECT_EQ(MustRead(dir + "/session.json"), before);
    EXPECT_EQ(Names(dir), names);
  }
}

TEST(CompatCommandTest, DivergenceShowsTheOldAndNewMomentSideBySide) {
  const TempDir temp = MustTempDir();
  const std::string dir = SessionWith(temp, {"1", ""});
  const auto run = RunEval({"compat", "--session-dir", dir, "compat/swapped.json"});
  EXPECT_EQ(run.exit_code, 1);
  // The bar stands after 39 characters in each row, counting characters and not bytes: the state
  // line has 36 and gets 3 spaces, the SAN line has 34 and gets 5. The signs · and → count as one
  // each, though they take two and three bytes in UTF-8.
  EXPECT_EQ(run.out,
            "diverges at response 0\n"
            "old                                    │ new\n"
            "minigame · ep:1 · 0003_mg              │ choice · ep:1 · 0004_ch\n"
            "state: Safe choice · XP +1 → 1 · LV1   │ state: Safe choice · XP +1 → 1 · LV1\n"
            "minigame Knots: Tie the rope           │ 1. [ask] Ask the way\n"
            "SAN 100/100 · XP 1 · LV1 · Moons 0     │ SAN 100/100 · XP 1 · LV1 · Moons 0\n");
  // The report goes to standard output and the reason for the exit code to standard error, so a
  // divergence shows up in both.
  EXPECT_EQ(run.err, "error: the new story diverges at response 0\n");

  const auto json =
      RunEval({"compat", "--session-dir", dir, "--format", "json", "compat/swapped.json"});
  EXPECT_EQ(json.exit_code, 1);
  // Responses and moments are both counted from 0. The first choice is moment 0 and response 0
  // answers it, so the first moment that can differ is moment 1.
  EXPECT_TRUE(
      json.out.starts_with("{\n  \"result\": \"diverges\",\n  \"moment\": 1,\n"
                           "  \"response\": 0,\n  \"old\": {\n    \"kind\": \"minigame\","))
      << json.out;
  EXPECT_NE(json.out.find("  \"new\": {\n    \"kind\": \"choice\","), std::string::npos);
}

TEST(CompatCommandTest, MigrateRewritesNumbersAsIdsAndThenMatches) {
  const TempDir temp = MustTempDir();
  const std::string dir = SessionWith(temp, {"1", ""});
  std::string want = MustRead(dir + "/session.json");
  // The 3 covers the digit and its two quotes. Only the first match is replaced, and the later
  // comparison of the whole file proves that migration changed nothing else.
  want.replace(want.find("\"1\""), 3, "\"game\"");
  const auto run = RunEval({"compat", "--migrate", "--session-dir", dir, "compat/swapped.json"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // The session has two responses but only one is counted, since the empty one is not an option
  // number. As an ID, "game" finds the same option at its new position, so the comparison now
  // reports a match.
  EXPECT_EQ(run.out, "migrated 1 response\nidentical\n");
  EXPECT_EQ(MustRead(dir + "/session.json"), want);
  // A second run without --migrate shows that the match comes from the saved file and not from the
  // migrating run alone.
  const auto again = RunEval({"compat", "--session-dir", dir, "compat/swapped.json"});
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(again.out, "identical\n");
  // The session still plays against the story it kept.
  const auto show = RunEval({"session", "show", "--session-dir", dir});
  EXPECT_EQ(show.exit_code, 0) << show.err;
}

TEST(CompatCommandTest, TraceKeepsTheVisibleMoments) {
  const TempDir temp = MustTempDir();
  const std::string trace = temp.Path("trace.json");
  // The input gives the same two responses as the sessions above: "1", then an empty line.
  const auto play = RunEval({"play", "--trace", trace, "compat/original.json"}, "1\n\n");
  // ASSERT stops here because every later step reads the trace this run writes.
  ASSERT_EQ(play.exit_code, 0) << play.err;
  const auto same = RunEval({"compat", "--trace", trace, "compat/reworded.json"});
  EXPECT_EQ(same.exit_code, 0) << same.err;
  EXPECT_EQ(same.out, "identical (texts changed)\n");
  const auto swapped = RunEval({"compat", "--trace", trace, "compat/swapped.json"});
  EXPECT_EQ(swapped.exit_code, 1);
  EXPECT_TRUE(swapped.out.starts_with("diverges at response 0\n")) << swapped.out;

  const std::string before = MustRead(trace);
  // The swapped story is one for which a session could be migrated, so the refusal comes from the
  // trace and not from the story.
  const auto migrate = RunEval({"compat", "--trace", trace, "--migrate", "compat/swapped.json"});
  EXPECT_EQ(migrate.exit_code, 1);
  EXPECT_EQ(migrate.out, "");
  EXPECT_EQ(migrate.err,
            "error: --migrate rewrites a session; a trace is a record and is never rewritten\n");
  EXPECT_EQ(MustRead(trace), before);
}

// The trace without its clock readings, which differ from run to run.
std::string Untimed(const std::string& trace) {
  std::string kept;
  for (const std::string_view line : support::Split(trace, "\n")) {
    // The closing quote in the pattern ties it to the end of a quoted name, so "x_ms" matches and
    // "x_ms_total" does not. The whole line is dropped, which relies on the trace having one field
    // per line.
    if (line.find("_ms\"") != std::string_view::npos ||
        line.find("_at\"") != std::string_view::npos) {
      continue;
    }
    kept += line;
    // The empty piece after a final line break gains a break too, so "a\n" comes back as "a\n\n".
    // Both traces go through the same steps, so the comparison is not affected.
    kept += '\n';
  }
  return kept;
}

// play --format json: the transcript replaces the terminal text, and the
// trace is the one the terminal run writes.
TEST(PlayTranscriptTest, JSONLinesInPlaceOfTextWithTheSameTrace) {
  const TempDir temp = MustTempDir();
  // The 9 is there to be rejected: it adds a response but no new moment, which is why two
  // responses stand in a row in the expected kinds. The 1 leads to the minigame and the empty line
  // to the end.
  const std::string input = "9\n1\n\n";
  const auto text =
      RunEval({"play", "--trace", temp.Path("text.json"), "compat/original.json"}, input);
  ASSERT_EQ(text.exit_code, 0) << text.err;
  const auto json = RunEval(
      {"play", "--format", "json", "--trace", temp.Path("json.json"), "compat/original.json"},
      input);
  ASSERT_EQ(json.exit_code, 0) << json.err;
  EXPECT_EQ(json.err, "");
  // The pieces are views into json.out, which must stay alive and unchanged while they are used.
  const std::vector<std::string_view> lines = support::Split(json.out, "\n");
  ASSERT_EQ(lines.size(), 7u) << json.out;  // six objects and "" after the last line break
  const std::string_view kinds[] = {"moment", "response", "response",
                                    "moment", "response", "moment"};
  for (std::size_t i = 0; i < 6; ++i) {
    // Fixes the order of the first two keys but not the sequence number itself.
    EXPECT_TRUE(lines[i].starts_with(support::Cat("{\"type\": \"", kinds[i], "\", \"sequence\": ")))
        << lines[i];
  }
  EXPECT_NE(lines[1].find("\"input\": \"9\", \"accepted\": false, \"reason\": "),
            std::string_view::npos);
  EXPECT_NE(lines[3].find("\"kind\": \"minigame\""), std::string_view::npos);
  EXPECT_NE(lines[5].find("\"kind\": \"end\""), std::string_view::npos);
  // The player's banner belongs to the terminal text, so finding it here would mean the two
  // outputs were mixed.
  EXPECT_EQ(json.out.find("Dusk Script Player"), std::string::npos);
  EXPECT_EQ(Untimed(MustRead(temp.Path("json.json"))), Untimed(MustRead(temp.Path("text.json"))));
}

TEST(CompatCommandTest, ArgumentErrors) {
  const std::string usage =
      "usage: talewick-eval compat (--session-dir <dir> | --trace <file>) [flags] "
      "<new-story-address>...";
  struct Case {
    std::vector<std::string> arguments;
    std::string want_error;
  };
  // The first two cases give neither source and both sources, and get the same message. The third
  // has a source but no story, so only the usage line appears. The last passes a story file as the
  // trace: it can be read, but it has no moments.
  const Case cases[] = {
      {{"compat", "compat/original.json"},
       "give exactly one of --session-dir and --trace; " + usage},
      {{"compat", "--session-dir", "s", "--trace", "t.json", "compat/original.json"},
       "give exactly one of --session-dir and --trace; " + usage},
      {{"compat", "--session-dir", "s"}, usage},
      {{"compat", "--trace", "missing.json", "compat/original.json"},
       "read trace: open missing.json: no such file or directory"},
      {{"compat", "--trace", "compat/original.json", "compat/original.json"},
       "trace has no moments to compare"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(support::Join(test.arguments, " "));
    const auto run = RunEval(test.arguments);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    // The prefix and the line break are added here, so the table holds only the message itself.
    // Comparing the whole text also rules out extra output on standard error.
    EXPECT_EQ(run.err, "error: " + test.want_error + "\n");
  }
}

}  // namespace
}  // namespace talewick_e2e

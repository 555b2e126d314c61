/*
 * Plays JSON stories through the binary with scripted input and checks exit status, stdout and
 * stderr. Most tests give the responses as lines of standard input and compare with files in the
 * testdata directory or with fixed text. They cover whole playthroughs, repeatable dice, a story
 * read from standard input, and errors before and during play.
 */
#include <gtest/gtest.h>

#include "e2e.h"

namespace talewick_e2e {
namespace {

// Whole playthroughs compared byte for byte with the expected output kept
// beside the fixtures.
TEST(PlayTest, ScriptedPlaythroughs) {
  struct Case {
    std::string name;
    std::vector<std::string> arguments;
    std::string input;
    int want_exit;
    std::string want_stdout_file;
    std::string want_stderr;
  };
  // Runs that fail also have an expected output file, which holds what was printed up to the stop.
  // In the quit case "  QUIT " is taken despite its blanks and capitals, and the "wait" after it
  // is never played. Values such as " bold = 14" may carry blanks too.
  const Case cases[] = {
      {"safe choice ends badly", {"play", "branch.json"}, "wait\n\n", 0, "safe.stdout", ""},
      {"brave choice crosses into the next episode",
       {"play", "--episode", "ep2.json", "branch.json"},
       "leap\naccept\n\n",
       0,
       "brave.stdout",
       ""},
      {"rerolls fill the ledger",
       {"play", "--episode", "ep2.json", "branch.json"},
       "2\nreroll\nreroll\nreroll\n\n\n",
       0,
       "reroll.stdout",
       ""},
      {"refused input asks again, quit stops",
       {"play", "--seed", "7", "--attr", " bold = 14", "branch.json"},
       "\n  nope \n1 2\n  QUIT \nwait\n",
       1,
       "quit.stdout",
       "error: playthrough stopped by player\n"},
      {"stop after the first episode",
       {"play", "--stop-after-episode", "ep:1", "--episode", "ep2.json", "branch.json"},
       "leap\n\n\n",
       0,
       "slice.stdout",
       ""},
      {"input ends at a prompt",
       {"play", "branch.json"},
       "wait",
       1,
       "closed.stdout",
       "error: input closed before the story ended\n"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const auto run = RunEval(test.arguments, test.input);
    EXPECT_EQ(run.exit_code, test.want_exit);
    EXPECT_EQ(run.out, ReadTestdata(test.want_stdout_file));
    EXPECT_EQ(run.err, test.want_stderr);
  }
}

TEST(PlayTest, SameSeedSameRolls) {
  // The seed is written in binary with a sign: 1011 is 8 + 2 + 1, so the output shows -11.
  const std::vector<std::string> arguments = {"play", "--seed", "-0b1011", "branch.json"};
  const auto first = RunEval(arguments, "leap\nreroll\n\n\n");
  const auto second = RunEval(arguments, "leap\nreroll\n\n\n");
  EXPECT_EQ(first.out, second.out);
  EXPECT_NE(first.out.find("D20 seed -11\n"), std::string::npos) << first.out;
  // Without a roll in the output, two equal runs would say nothing about the dice.
  EXPECT_NE(first.out.find("\n[CHECK]\nd20("), std::string::npos) << first.out;
}

TEST(PlayTest, StandardInputAsTheStory) {
  // The story takes all of standard input, so the first prompt meets its end.
  const auto run = RunEval({"play", "-"}, ReadTestdata("branch.json"));
  EXPECT_EQ(run.exit_code, 1);
  // The output stops right after the prompt, without a newline, since no answer came.
  EXPECT_TRUE(run.out.ends_with("> choice: ")) << run.out;
  EXPECT_EQ(run.err, "error: input closed before the story ended\n");
}

TEST(PlayTest, StartEpisodeAndBundleErrors) {
  // No input is given, and none is needed: the second episode runs to its end without a prompt.
  // The first story must still be loaded as the primary, though play never enters it.
  const auto start = RunEval({"play", "--start", "ep:2", "--episode", "ep2.json", "branch.json"});
  EXPECT_EQ(start.exit_code, 0) << start.err;
  EXPECT_TRUE(
      start.out.ends_with("=== ep:2 · The Far Side ===\nThe valley opens below.\n\n"
                          "[END · COMPLETE]\n[ACCOUNT] SAN 100/100 · XP 0 · LV1 · unspent "
                          "0 · Moons spent 0 (balance ∞)\n"))
      << start.out;  // one episode visited: no continuity marker

  struct Case {
    std::vector<std::string> arguments;
    std::string want_stderr;
  };
  // These errors are found before play begins, so stdout stays empty even for a bad
  // --stop-after-episode. Giving the same file twice is reported by its episode_id, not by its
  // path.
  const Case cases[] = {
      {{"play", "--start", "ep:9", "branch.json"}, "error: start episode \"ep:9\" not found\n"},
      {{"play", "--stop-after-episode", "ep:9", "branch.json"},
       "error: stop-after episode \"ep:9\" is not in the bundle\n"},
      {{"play", "--episode", "branch.json", "branch.json"},
       "error: duplicate episode_id \"ep:1\"\n"},
      {{"play", "missing.json"}, "error: read missing.json: no such file or directory\n"},
      {{"play", "--episode", "missing.json", "branch.json"},
       "error: read missing.json: no such file or directory\n"},
      {{"play", "empty_array.json"}, "error: story contains no episodes\n"},
  };
  for (const auto& test : cases) {
    const auto run = RunEval(test.arguments);
    EXPECT_EQ(run.exit_code, 1) << test.want_stderr;
    EXPECT_EQ(run.out, "") << test.want_stderr;
    EXPECT_EQ(run.err, test.want_stderr);
  }
}

TEST(PlayTest, EngineFailureDuringPlay) {
  // The step after the pause is not a step object; play stops when it gets there.
  const auto run = RunEval({"play", "broken_step.json"}, "\n");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.out.ends_with("> press Enter to continue: \n")) << run.out;
  // Only the start is compared, because the decoder's details follow it.
  EXPECT_TRUE(run.err.starts_with("error: decode step: ")) << run.err;
}

TEST(PlayTest, JsonOnlyRunsIgnoreTheAssetsAddress) {
  // The mapping does not exist, and a run with a .ds source would fail on it. With JSON alone it
  // is never read, so the output equals that of a run without the option.
  const auto run = RunEval({"play", "--assets", "no/such/mapping.json", "branch.json"}, "wait\n\n");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, ReadTestdata("safe.stdout"));
  EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace talewick_e2e

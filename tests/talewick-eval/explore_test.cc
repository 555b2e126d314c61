// talewick-eval explore: reports, reproductions that replay through play,
// thread counts that change nothing, --fail-on and argument errors.
#include <gtest/gtest.h>

#include <regex>

#include "e2e.h"
#include "json/reader.h"
#include "support/strings.h"

namespace talewick_e2e {
namespace {

// One run that play can repeat. The text in what is worded as PlayEnding words its result, so the
// two can be compared as strings.
struct Replayable {
  std::string what;  // "ending x:1 timid" or "error loop:3 ..."
  std::int64_t seed = 0;
  std::string input;  // the responses, one per line
};

// Every ending and error finding of a report with its reproduction.
std::vector<Replayable> ReproductionsOf(const std::string& report) {
  // A report that does not parse gives an empty list, so the caller's check of the count fails as
  // well.
  auto document = json::Document::Parse(report);
  EXPECT_TRUE(document) << report;
  if (!document) return {};
  const json::Value root = (*document)->Root();
  std::vector<Replayable> out;
  // Reads one entry of either list. The text is moved into the result first, so the messages below
  // use replayable.what. A missing seed is reported and stays 0.
  const auto read = [&](const json::Value& entry, std::string what) {
    Replayable replayable{std::move(what), 0, ""};
    const auto seed = entry.Find("seed");
    EXPECT_TRUE(seed && seed->IsNumber()) << replayable.what;
    if (seed && seed->IsNumber()) replayable.seed = *seed->GetInt();
    const json::Value responses = *entry.Find("responses");
    for (std::size_t i = 0; i < responses.size(); ++i) {
      // Every response gets its own newline, also an empty one, which stands for a bare Enter:
      // "leap", "" and "" become "leap\n\n\n".
      replayable.input += std::string(responses[i].AsString()) + "\n";
    }
    out.push_back(std::move(replayable));
  };
  const json::Value endings = *root.Find("endings");
  for (std::size_t i = 0; i < endings.size(); ++i) {
    const json::Value ending = endings[i];
    read(ending, support::Cat("ending ", ending.Find("episode_id")->AsString(), " ",
                              ending.Find("end_type")->AsString()));
  }
  const json::Value findings = *root.Find("findings");
  for (std::size_t i = 0; i < findings.size(); ++i) {
    const json::Value finding = findings[i];
    // Other kinds are skipped before seed and responses are read, so they need not carry them.
    if (finding.Find("kind")->AsString() != "error") continue;
    read(finding, support::Cat("error ", finding.Find("message")->AsString()));
  }
  return out;
}

// What a play run ended with, in the same words: the last episode heading
// and the end block, or the error line.
std::string PlayEnding(const test_support::ProgramRun& run) {
  if (run.exit_code != 0) {
    // The prefix "error: " has 7 characters. The newline that ends stderr is kept, so "error: a\n"
    // becomes "error a\n".
    return run.err.starts_with("error: ") ? "error " + run.err.substr(7) : "failed: " + run.err;
  }
  std::string episode;
  // From "=== ep:2 · The Far Side ===" this takes ep:2. A play can cross several episodes, so the
  // loop overwrites the name until the last heading is left.
  const std::regex heading("=== ([^ ]+) · ");
  for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), heading);
       it != std::sregex_iterator(); ++it) {
    episode = (*it)[1];
  }
  const std::regex end("\\[END · ([A-Z_]+)\\]");
  std::smatch match;
  if (!std::regex_search(run.out, match, end)) return "no end: " + run.out;
  std::string type = match[1];
  // The end block is in capitals and the report in lower case, so BAD_ENDING has to become
  // bad_ending. The cast is needed because tolower is undefined for negative char values.
  for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return "ending " + episode + " " + type;
}

// Explores and returns the report as text. Each call with the same directory overwrites the same
// file, so the returned string is what remains of an earlier run. The given arguments come last,
// which keeps the story path at the end.
std::string ReportOf(const std::vector<std::string>& arguments, const std::string& dir,
                     int want_exit = 0) {
  std::vector<std::string> full = {"explore", "--report", dir + "/report.json"};
  full.insert(full.end(), arguments.begin(), arguments.end());
  const auto run = RunEval(full);
  EXPECT_EQ(run.exit_code, want_exit) << run.err;
  return MustRead(dir + "/report.json");
}

// Explores a story, then feeds each reproduction in the report to play with its seed and
// responses, and expects the same ending or the same error.
TEST(ExploreTest, ReproductionsReplayExactlyThroughPlay) {
  const auto dir = MustTempDir();
  struct Case {
    std::vector<std::string> arguments;
    std::size_t want_reproductions;
  };
  const Case cases[] = {
      {{"--mode", "exhaustive", "explore_story.json"}, 2},
      {{"--runs", "300", "--seed", "-5", "explore_story.json"}, 2},
      {{"--mode", "exhaustive", "--attr", "BOLD=4", "explore_story.json"}, 2},
      {{"--mode", "exhaustive", "explore_loop.json"}, 2},
      {{"--runs", "50", "explore_loop.json"}, 2},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(support::Join(test.arguments, " "));
    const std::vector<Replayable> reproductions =
        ReproductionsOf(ReportOf(test.arguments, dir.path()));
    // The count is fixed because an empty list would skip the loop below and check nothing.
    EXPECT_EQ(reproductions.size(), test.want_reproductions);
    for (const Replayable& reproduction : reproductions) {
      SCOPED_TRACE(reproduction.what);
      // The seed is the one stored with the reproduction, not the --seed given to the exploration.
      std::vector<std::string> play = {"play", "--seed", std::to_string(reproduction.seed)};
      // The same story flags as the exploration.
      for (std::size_t i = 0; i + 1 < test.arguments.size(); ++i) {
        // The bound on i keeps the value after the flag in range and leaves out the story path.
        // With --mode exhaustive --attr BOLD=4, only --attr BOLD=4 is passed on, as the mode
        // concerns the search and not the story.
        if (test.arguments[i] == "--attr") {
          play.push_back("--attr");
          play.push_back(test.arguments[i + 1]);
        }
      }
      play.push_back(test.arguments.back());
      const auto run = RunEval(play, reproduction.input);
      const std::string ending = PlayEnding(run);
      if (reproduction.what.starts_with("error ")) {
        // The newline is added because PlayEnding leaves the one from stderr in place.
        EXPECT_EQ(ending, reproduction.what + "\n");
      } else {
        EXPECT_EQ(ending, reproduction.what) << run.out;
        // Every response was used: nothing was refused on the way.
        EXPECT_EQ(run.out.find("\n! "), std::string::npos) << run.out;
      }
    }
  }
}

// The report with its one time measurement blanked out.
std::string WithoutSeconds(const std::string& report) {
  // For example, "seconds": 0.42 becomes "seconds": _, and the rest of the text stays as it was.
  return std::regex_replace(report, std::regex("\"seconds\": [0-9.]+"), "\"seconds\": _");
}

TEST(ExploreTest, ReportsAreTheSameForOneThreadAndEight) {
  const auto dir = MustTempDir();
  for (const std::string policy : {"uniform", "least-used"}) {
    SCOPED_TRACE(policy);
    const std::vector<std::string> arguments = {"--runs", "3000", "--policy", policy};
    // Works on a copy of the arguments, so the second call does not inherit the first one's --jobs
    // and story.
    auto with_jobs = [&](const std::string& jobs) {
      std::vector<std::string> full = arguments;
      full.insert(full.end(), {"--jobs", jobs, "explore_story.json"});
      return ReportOf(full, dir.path());
    };
    // Held as a string because the run with eight jobs writes to the same report file.
    const std::string one = with_jobs("1");
    EXPECT_EQ(WithoutSeconds(with_jobs("8")), WithoutSeconds(one));
    // Both reports could be equal and still be cut short, so the full number of runs is checked
    // too.
    EXPECT_NE(one.find("\"runs\": 3000,"), std::string::npos) << one;
  }
}

TEST(ExploreTest, FailOnGatesTheExitStatusAfterTheReport) {
  const auto dir = MustTempDir();
  struct Case {
    std::string fail_on;
    int want_exit;
    std::string want_err;
  };
  // An empty value gates nothing. A gated kind that was not found is left out of the message:
  // "error,never-succeeds" reports only never-succeeds. A blank after the comma is accepted, and
  // in that case the message keeps the order of the option while stdout lists unreached first.
  const Case cases[] = {
      {"", 0, ""},
      {"never-fails", 0, ""},
      {"unreached", 1, "error: explore found unreached findings\n"},
      {"error,never-succeeds", 1, "error: explore found never-succeeds findings\n"},
      {"never-succeeds, unreached", 1, "error: explore found never-succeeds, unreached findings\n"},
      {"bogus", 1,
       "error: unknown --fail-on kind \"bogus\"; use unreached, error, never-succeeds or "
       "never-fails\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.fail_on);
    // Cases that expect the same status share a file, and each run that gets as far as reporting
    // replaces it.
    const std::string report = dir.path().string() + "/" + std::to_string(test.want_exit) + ".json";
    const auto run = RunEval({"explore", "--mode", "exhaustive", "--fail-on", test.fail_on,
                              "--report", report, "explore_story.json"});
    EXPECT_EQ(run.exit_code, test.want_exit);
    EXPECT_EQ(run.err, test.want_err);
    // An unknown kind is refused before the search, so there is no summary. The report check is
    // skipped as well, since 1.json would still hold the report of an earlier case.
    if (test.fail_on == "bogus") {
      EXPECT_EQ(run.out, "");
      continue;
    }
    // The summary is the same for each accepted value: the gate changes only the exit status and
    // stderr. The one step missing from 11/12 is 0007_nar, listed below as unreached.
    EXPECT_EQ(run.out,
              "explore: exhaustive, 24 states, exhausted\n"
              "coverage: steps 11/12, options 4/4\n"
              "ending: x:1 timid: 2\n"
              "ending: x:2 complete: 14\n"
              "unreached: x:2 0006_ctrl: then side is never reached\n"
              "unreached: x:2 0007_nar: step is never reached\n"
              "never-succeeds: x:2 0001_ch: the check of option climb can never succeed\n");
    const std::string written = MustRead(report);
    EXPECT_NE(written.find("\"kind\": \"never-succeeds\""), std::string::npos) << written;
  }
}

TEST(ExploreTest, ACutOffSearchIsNotExhaustedAndClaimsNothing) {
  const auto dir = MustTempDir();
  // The full search of this story has 24 states and fails with --fail-on unreached. Stopped at 3
  // states, it must exit with 0, the default that ReportOf expects, because a step not seen yet is
  // not known to be unreachable.
  const std::string report = ReportOf(
      {"--mode", "exhaustive", "--max-states", "3", "--fail-on", "unreached", "explore_story.json"},
      dir.path());
  EXPECT_NE(report.find("\"exhausted\": false,"), std::string::npos) << report;
  EXPECT_NE(report.find("\"states\": 3,"), std::string::npos) << report;
  EXPECT_NE(report.find("\"unreached\": [],"), std::string::npos) << report;
}

TEST(ExploreTest, BadArgumentsAndStoriesFailAsInPlay) {
  struct Case {
    std::vector<std::string> arguments;
    std::string want_err;
  };
  // Each case has one thing wrong, and the whole error line is compared. An unknown start episode
  // is noticed only once the story is loaded, yet it too leaves stdout empty.
  const Case cases[] = {
      {{"explore"}, "error: usage: talewick-eval explore [flags] <path-or-url>\n"},
      {{"explore", "a.json", "b.json"},
       "error: usage: talewick-eval explore [flags] <path-or-url>\n"},
      {{"explore", "--mode", "deep", "explore_story.json"},
       "error: --mode must be random or exhaustive, not \"deep\"\n"},
      {{"explore", "--policy", "rare", "explore_story.json"},
       "error: --policy must be uniform or least-used, not \"rare\"\n"},
      {{"explore", "--runs", "0", "explore_story.json"}, "error: --runs must be at least 1\n"},
      {{"explore", "--jobs", "-1", "explore_story.json"}, "error: --jobs must be from 0 to 256\n"},
      {{"explore", "--max-states", "0", "explore_story.json"},
       "error: --max-states must be at least 1\n"},
      {{"explore", "--time-limit", "soon", "explore_story.json"},
       "error: --time-limit must be a positive number of seconds, not \"soon\"\n"},
      {{"explore", "--report", "-", "explore_story.json"},
       "error: --report must be a file path, not stdout\n"},
      {{"explore", "--start", "x:9", "explore_story.json"},
       "error: start episode \"x:9\" not found\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(support::Join(test.arguments, " "));
    const auto run = RunEval(test.arguments);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, test.want_err);
    EXPECT_EQ(run.out, "");
  }
  // A story that does not load fails with play's own error.
  for (const std::string story : {"missing.json", "empty_array.json", "broken_step.json"}) {
    // With empty input, a story that loads stops at its first prompt with "input closed". That
    // happens for broken_step.json, whose bad step comes after a pause, so the check below skips
    // it.
    const auto play = RunEval({"play", story}, "");
    const auto explore = RunEval({"explore", story});
    if (play.err.starts_with("error: input closed")) continue;  // it loads: nothing to compare
    EXPECT_EQ(explore.exit_code, 1) << story;
    EXPECT_EQ(explore.err, play.err) << story;
  }
}

#ifdef DSC_PATH
// The bundled sample: every branch it contains is reachable.
TEST(ExploreTest, TheSampleStoryReachesEveryBranch) {
  // The sample lies outside the testdata directory where the binary runs, so each path is built
  // from this one.
  const std::string examples = TALEWICK_EVAL_EXAMPLES;
  for (const std::string mode : {"exhaustive", "random"}) {
    // All four kinds are gated, so status 0 already means that none was found. Both modes have to
    // reach full coverage by themselves.
    const auto run =
        RunEval({"explore", "--mode", mode, "--fail-on",
                 "unreached,error,never-succeeds,never-fails", "--dsc", DSC_PATH, "--assets",
                 examples + "/assets.json", "--episode", examples + "/02_storm.ds", "--episode",
                 examples + "/03_letter.ds", examples + "/01_arrival.ds"});
    EXPECT_EQ(run.exit_code, 0) << run.err << run.out;
    EXPECT_NE(run.out.find("coverage: steps 59/59, options 6/6\n"), std::string::npos) << run.out;
    // The text stops before the count that follows an ending, so it does not depend on how often a
    // mode got there.
    EXPECT_NE(run.out.find("ending: lighthouse:02 bad_ending"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("ending: lighthouse:03 complete"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("findings: none\n"), std::string::npos) << run.out;
  }
}
#endif

}  // namespace
}  // namespace talewick_e2e

/*
 * Runs the explorer on small story fixtures and compares what it reports with what each story is
 * known to allow. The helpers load a fixture, explore it and flatten the report into sets of
 * strings, so order and duplicates do not matter. Replay then plays a reported seed and its
 * responses through an ordinary player, which shows that a reproduction really leads where the
 * report says. The last two tests call the allocation policy and the seed search directly.
 */
#include "explore/explore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "explore/search_internal.h"
#include "player/player.h"
#include "player/random.h"

namespace explore {
namespace {

// The path is built from this source file's own location, so the tests do not depend on the
// working directory, but the source tree must still be there when they run. A missing file reads
// as empty text and fails the expectation.
std::string ReadFixture(const std::string& name) {
  const auto path = std::filesystem::path(__FILE__).parent_path() / "testdata" / name;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  EXPECT_FALSE(text.str().empty()) << path;
  return text.str();
}

// A decoding failure is recorded without stopping the test, and an empty bundle is returned so
// that callers do not get a null pointer.
std::shared_ptr<const player::Bundle> FixtureBundle(const std::string& name) {
  auto bundle = player::DecodeBundle(ReadFixture(name));
  EXPECT_TRUE(bundle) << bundle.error().message();
  if (!bundle) return std::make_shared<const player::Bundle>();
  return std::make_shared<const player::Bundle>(std::move(*bundle));
}

// Clearing the elapsed time lets two reports be compared as JSON text. A failed exploration is
// recorded and gives an empty report.
Report MustExplore(const std::shared_ptr<const player::Bundle>& bundle, const Options& options) {
  auto report = Explore(bundle, options);
  EXPECT_TRUE(report) << report.error().message();
  if (!report) return Report{};
  report->seconds = 0;  // the one member that measures time
  return std::move(*report);
}

Options Exhaustive() {
  Options options;
  options.mode = Mode::kExhaustive;
  return options;
}

// An item reads as episode, step and kind, with the option id added only when there is one, as in
// "grow:1 0005_ctrl then".
std::set<std::string> UnreachedOf(const Report& report) {
  std::set<std::string> out;
  for (const Unreached& item : report.unreached) {
    out.insert(item.episodeID + " " + item.stepID + " " + std::string(ItemKindName(item.kind)) +
               (item.optionID.empty() ? "" : " " + item.optionID));
  }
  return out;
}

// The episode id is left out, so the same message at the same step id in two episodes would count
// once.
std::set<std::string> FindingsOf(const Report& report, FindingKind kind) {
  std::set<std::string> out;
  for (const Finding& finding : report.findings) {
    if (finding.kind == kind) out.insert(finding.stepID + " " + finding.message);
  }
  return out;
}

std::set<std::string> EndingsOf(const Report& report) {
  std::set<std::string> out;
  for (const Ending& ending : report.endings) out.insert(ending.episodeID + " " + ending.endType);
  return out;
}

// Plays a reproduction with ordinary responses and the seed it names; the
// moment where it stops (an end, or the error text).
std::string Replay(const std::shared_ptr<const player::Bundle>& bundle,
                   const Reproduction& reproduction) {
  // A missing seed fails the test here, yet the replay goes on with seed 0. The player gets the
  // default start and no attributes, so only reports made with those defaults can be replayed.
  EXPECT_TRUE(reproduction.seed.has_value());
  auto made =
      player::NewWithConfig(bundle, "", player::Config{"", reproduction.seed.value_or(0), {}});
  if (!made) return "new: " + made.error().message();
  player::Player& player = *made;
  for (std::size_t i = 0;; ++i) {
    auto moment = player.Advance();
    if (!moment) return "error: " + moment.error().message();
    if (moment->Kind == player::MomentKind::kEnd) {
      // An end counts only once every response has been used; a path that ends sooner is not the
      // one reported.
      if (i != reproduction.responses.size()) return "ended early";
      return moment->EpisodeID + " " + moment->EndType;
    }
    if (i >= reproduction.responses.size()) return "responses ran out";
    if (auto answered = player.Respond(reproduction.responses[i]); !answered) {
      return "refused " + reproduction.responses[i] + ": " + answered.error().message();
    }
  }
}

TEST(ExploreTest, AValueThatNeverGrowsLargeEnoughLeavesItsBranchUnreached) {
  const auto bundle = FixtureBundle("growth.json");
  const Report report = MustExplore(bundle, Exhaustive());
  EXPECT_TRUE(report.exhausted);
  EXPECT_EQ(UnreachedOf(report),
            (std::set<std::string>{"grow:1 0005_ctrl then", "grow:1 0006_nar step"}));
  EXPECT_EQ(FindingsOf(report, FindingKind::kUnreached),
            (std::set<std::string>{"0005_ctrl then side is never reached",
                                   "0006_nar step is never reached"}));
  EXPECT_EQ(EndingsOf(report), (std::set<std::string>{"grow:1 trusted", "grow:1 alone"}));
  // The control step 0005_ctrl is itself reached and only its then side is not, so 0006_nar is the
  // one step missing from the eight.
  EXPECT_EQ(report.total.stepsTotal, 8);
  EXPECT_EQ(report.total.stepsReached, 7);
  EXPECT_EQ(report.total.optionsTotal, 4);
  EXPECT_EQ(report.total.optionsTaken, 4);
  for (const Ending& ending : report.endings) {
    EXPECT_EQ(Replay(bundle, ending.reproduction), ending.episodeID + " " + ending.endType);
  }
}

TEST(ExploreTest, ChecksThatCanNeverSucceedOrFail) {
  const auto bundle = FixtureBundle("checks.json");
  const Report report = MustExplore(bundle, Exhaustive());
  EXPECT_TRUE(report.exhausted);
  EXPECT_EQ(FindingsOf(report, FindingKind::kNeverSucceeds),
            (std::set<std::string>{"0001_ch the check of option fly can never succeed"}));
  EXPECT_EQ(FindingsOf(report, FindingKind::kNeverFails),
            (std::set<std::string>{"0001_ch the check of option step can never fail"}));
  // The fifth reroll still carries fly to its success side; step's fail
  // side is out of reach.
  EXPECT_EQ(UnreachedOf(report),
            (std::set<std::string>{"dc:1 0005_ctrl then", "dc:1 0006_nar step"}));
  ASSERT_EQ(report.endings.size(), 1u);
  // In exhaustive mode the seed comes from FindSeed, so this replay also tests that the rolls were
  // handed over in playing order.
  EXPECT_EQ(Replay(bundle, report.endings[0].reproduction), "dc:1 complete");
}

TEST(ExploreTest, AGateLoopIsAnEngineErrorWithAReproduction) {
  const auto bundle = FixtureBundle("loop.json");
  for (const Mode mode : {Mode::kExhaustive, Mode::kRandom}) {
    Options options;
    options.mode = mode;
    options.runs = 20;
    const Report report = MustExplore(bundle, options);
    const std::set<std::string> errors = FindingsOf(report, FindingKind::kError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors.begin()->find("without reaching a step that waits for the reader"),
              std::string::npos)
        << *errors.begin();
    for (const Finding& finding : report.findings) {
      if (finding.kind != FindingKind::kError) continue;
      EXPECT_EQ(finding.episodeID, "loop:3");  // where the walk bound stops it
      ASSERT_TRUE(finding.reproduction);
      // One response leads into the loop, and the error then comes from the next Advance, not from
      // a refused response.
      EXPECT_EQ(finding.reproduction->responses, (std::vector<std::string>{"1"}));
      // A result of 0 from rfind with start 0 means the text begins with this prefix; the rest of
      // the message is left open.
      EXPECT_EQ(Replay(bundle, *finding.reproduction).rfind("error: gates entered", 0), 0u);
    }
    // The error ends only its own path: the other way through the story must still be found and
    // reported.
    EXPECT_EQ(EndingsOf(report), (std::set<std::string>{"loop:1 outside"}));
  }
}

TEST(ExploreTest, ACutOffSearchClaimsNothingUnreachable) {
  const auto bundle = FixtureBundle("corridor.json");
  Options options = Exhaustive();
  const Report full = MustExplore(bundle, options);
  EXPECT_TRUE(full.exhausted);
  EXPECT_EQ(UnreachedOf(full),
            (std::set<std::string>{"hall:1 0025_ctrl then", "hall:1 0026_nar step"}));
  options.maxStates = 10;
  const Report cut = MustExplore(bundle, options);
  EXPECT_FALSE(cut.exhausted);
  // The search stops exactly at the limit, so the cap itself is the number of states reported.
  EXPECT_EQ(cut.states, 10);
  EXPECT_TRUE(cut.unreached.empty());
  EXPECT_TRUE(FindingsOf(cut, FindingKind::kUnreached).empty());
  EXPECT_LT(cut.total.stepsReached, full.total.stepsReached);
  const std::string json = ReportJSON(cut, options);
  EXPECT_NE(json.find("\"exhausted\": false"), std::string::npos);
  EXPECT_NE(json.find("\"unreached\": []"), std::string::npos);
}

TEST(ExploreTest, ReportsDoNotDependOnTheNumberOfThreads) {
  // 700 is not a multiple of the batch; 5 runs are all played by the
  // calling thread before any other starts.
  for (const std::string name : {"growth.json", "checks.json", "corridor.json"}) {
    for (const Policy policy : {Policy::kUniform, Policy::kLeastUsed}) {
      // Under the least-used policy 700 runs make batches ending at 256, 512 and 700, so counts
      // are folded in twice before a last, partial batch of 188.
      for (const std::int64_t runs : {700, 5}) {
        SCOPED_TRACE(name + " " + std::to_string(runs));
        const auto bundle = FixtureBundle(name);
        Options options;
        options.runs = runs;
        options.seed = 9;
        options.policy = policy;
        options.jobs = 1;
        // The single-threaded report is the reference. Comparing whole JSON texts covers counts,
        // order and the chosen reproductions, not just the totals.
        const std::string one = ReportJSON(MustExplore(bundle, options), options);
        options.jobs = 8;
        EXPECT_EQ(ReportJSON(MustExplore(bundle, options), options), one);
        options.jobs = 3;
        EXPECT_EQ(ReportJSON(MustExplore(bundle, options), options), one);
      }
    }
  }
}

TEST(ExploreTest, RandomRunsReplayFromTheirSeeds) {
  const auto bundle = FixtureBundle("checks.json");
  Options options;
  options.runs = 300;
  const Report report = MustExplore(bundle, options);
  EXPECT_EQ(report.runs, 300);
  ASSERT_EQ(report.endings.size(), 1u);
  // Every run reaches the same ending, so its count must equal the number of runs; a lower one
  // would mean lost runs or runs that stopped with an error.
  EXPECT_EQ(report.endings[0].count, 300);
  EXPECT_EQ(Replay(bundle, report.endings[0].reproduction), "dc:1 complete");
  // Random runs do not search rerolls to the guarantee: fly's success side
  // is reached only when some run rerolls five times.
  EXPECT_EQ(FindingsOf(report, FindingKind::kNeverSucceeds).size(), 1u);
}

TEST(ExploreTest, LeastUsedSpreadsChoicesEvenly) {
  const auto bundle = FixtureBundle("corridor.json");
  Options options;
  options.runs = 2;
  options.policy = Policy::kLeastUsed;
  const Report report = MustExplore(bundle, options);
  // Within one run each choice is new, so only the run's own counts apply;
  // two runs in one batch see no counts of each other. The first choice of
  // every corridor choice is a fair coin either way, but every option of
  // the corridor is taken within a few batches.
  options.runs = 4 * kBatchRuns;
  // These 1024 runs fill four batches, so the later ones choose with the counts of earlier
  // batches, which the two runs above never see.
  const Report many = MustExplore(bundle, options);
  EXPECT_EQ(many.total.optionsTaken, many.total.optionsTotal);
  EXPECT_EQ(report.runs, 2);
}

TEST(ExploreTest, AllocationPolicyRaisesTheLowestAttributes) {
  player::AccountSnapshot account;
  account.Attributes = {{"BOLD", 12}, {"SMART", 10}, {"SWEET", 10}};
  account.UnspentAttributePoints = 3;
  // Three points go one at a time to the lowest attribute: SMART to 11, SWEET to 11, then SMART to
  // 12, with the tie going to SMART. BOLD, already at 12, gets none.
  EXPECT_EQ(AllocationPolicy(account), "SMART=2 SWEET=1");
  account.UnspentAttributePoints = 0;
  EXPECT_EQ(AllocationPolicy(account), "later");
  // Points are left here, but an attribute at 24 is not raised further, so the answer is the same
  // as with no points.
  account.Attributes = {{"BOLD", 24}};
  account.UnspentAttributePoints = 3;
  EXPECT_EQ(AllocationPolicy(account), "later");
}

TEST(ExploreTest, SeedSearchFindsRollsOfTheWantedOutcomes) {
  // The needs are a roll below 12, one of at least 12 and a 20. On a fair die that is 11/20 times
  // 9/20 times 1/20, about one seed in 81, so the search ends quickly.
  const std::vector<RollNeed> rolls = {{0, 12, 0, false}, {0, 12, 1, true}, {0, 20, 0, true}};
  const auto seed = FindSeed(5, rolls);
  ASSERT_TRUE(seed);
  EXPECT_GE(*seed, 5);
  // The draws must be checked in the order of the needs, because one generator supplies all three.
  // Draw counts from 0, hence the added 1 to get the face.
  player::D20Generator generator(*seed);
  EXPECT_LT(generator.Draw() + 1, 12);
  EXPECT_GE(generator.Draw() + 1, 12);
  EXPECT_EQ(generator.Draw() + 1, 20);
  // No face reaches DC 40 before the guarantee.
  EXPECT_FALSE(FindSeed(1, {{0, 40, 0, true}}).has_value());
  // With a 5 in the third field the guarantee meets the need whatever the die shows, so the first
  // seed tried, the given one, is returned.
  EXPECT_EQ(FindSeed(1, {{0, 40, 5, true}}), 1);
}

}  // namespace
}  // namespace explore

// The search helpers agree with ordinary play.
#include "player/search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "player/player_testing.h"
#include "support/strings.h"

namespace player {
namespace {

using support::Cat;
using testing::ErrorOf;
using testing::MustAdvance;
using testing::MustBundle;
using testing::MustPlayer;
using testing::OneEpisode;

// Players on one shared bundle, so that their steps are the same nodes.
Player PlayerOn(const std::shared_ptr<const Bundle>& bundle, std::int64_t seed) {
  auto player = NewWithConfig(bundle, "", Config{"", seed, {}});
  EXPECT_TRUE(player) << player.error().message();
  return std::move(*player);
}

std::string ReadFixture() {
  const auto path = std::filesystem::path(__FILE__).parent_path() / "testdata" / "story.json";
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  EXPECT_FALSE(text.str().empty()) << path;
  return text.str();
}

// A varied reader: the choice and the reroll decisions follow the seed and
// the moment's number, so different seeds take different paths.
std::string Policy(const Moment& moment, std::int64_t seed, int number) {
  switch (moment.Kind) {
    case MomentKind::kChoice: {
      const std::size_t count = moment.Step->Options.size();
      return std::to_string(1 + static_cast<std::size_t>(seed + number) % count);
    }
    case MomentKind::kCheck:
      if (moment.Check->Success) return "";
      return (seed + number) % 3 == 0 ? "accept" : "reroll";
    case MomentKind::kDead:
      return "revive";
    case MomentKind::kLevelUp:
      return seed % 2 == 0 ? "later" : "BOLD=1";
    case MomentKind::kPause:
    case MomentKind::kTrick:
    case MomentKind::kCg:
    case MomentKind::kMinigame:
    case MomentKind::kEnd:
      return "";
  }
  return "";
}

// A second player that takes, at every response, the outcome the first
// player's roll had stays equal to it in every respect and in its key.
TEST(SearchTest, TakingTheDrawnOutcomeAgreesWithOrdinaryPlay) {
  const auto bundle = MustBundle(ReadFixture());
  for (std::int64_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    Player ordinary = PlayerOn(bundle, seed);
    Player taking = PlayerOn(bundle, seed);
    Moment moment = MustAdvance(ordinary);
    ASSERT_EQ(MustAdvance(taking), moment);
    for (int number = 0; moment.Kind != MomentKind::kEnd && number < 200; ++number) {
      const std::string response = Policy(moment, seed, number);
      ASSERT_TRUE(ordinary.Respond(response)) << response;
      auto next = ordinary.Advance();
      ASSERT_TRUE(next) << next.error().message();
      // The outcome of the roll this response made, if it made one.
      const bool rolled_success = next->Check ? next->Check->Success : true;
      const auto outcome = rolled_success ? RollOutcome::kSuccess : RollOutcome::kFailure;
      ASSERT_TRUE(RespondTakingOutcome(taking, response, outcome));
      auto taken = taking.Advance();
      ASSERT_TRUE(taken) << taken.error().message();
      EXPECT_EQ(*taken, *next);
      EXPECT_TRUE(taking == ordinary);
      EXPECT_EQ(StateKey(taking), StateKey(ordinary));
      moment = std::move(*next);
    }
    EXPECT_EQ(moment.Kind, MomentKind::kEnd);
  }
}

const std::string kBraveStory = OneEpisode(
    R"([{"type":"choice","id":"c1","options":[{"id":"leap","mode":"brave","check":{"attr":"bold","dc":12},
        "steps":[{"type":"signal","kind":"mark","event":"leapt"}]},{"id":"wait","mode":"safe"}]}])");

TEST(SearchTest, TakenOutcomesChooseAFaceOfThatOutcome) {
  // BOLD 10 (modifier 0) against DC 12: faces 12 to 20 succeed.
  for (std::int64_t seed = 1; seed <= 20; ++seed) {
    Player success = MustPlayer(kBraveStory, Config{"", seed, {}});
    (void)MustAdvance(success);
    Player failure = success;
    ASSERT_TRUE(RespondTakingOutcome(success, "leap", RollOutcome::kSuccess));
    ASSERT_TRUE(RespondTakingOutcome(failure, "leap", RollOutcome::kFailure));
    const Moment won = MustAdvance(success);
    const Moment lost = MustAdvance(failure);
    ASSERT_TRUE(won.Check && lost.Check);
    EXPECT_TRUE(won.Check->Success);
    EXPECT_GE(won.Check->Roll, 12);
    EXPECT_FALSE(lost.Check->Success);
    EXPECT_LE(lost.Check->Roll, 11);
    EXPECT_NE(StateKey(success), StateKey(failure));
  }
}

TEST(SearchTest, AnOutcomeTheDieCannotGiveIsNotTaken) {
  const std::string story = OneEpisode(
      R"([{"type":"choice","id":"c1","options":[{"id":"fly","mode":"brave","check":{"attr":"bold","dc":40}}]}])");
  Player player = MustPlayer(story);
  (void)MustAdvance(player);
  ASSERT_TRUE(RespondTakingOutcome(player, "fly", RollOutcome::kSuccess));
  const Moment moment = MustAdvance(player);
  ASSERT_TRUE(moment.Check);
  EXPECT_FALSE(moment.Check->Success);
}

TEST(SearchTest, ChancesFollowModifierDcAndTheGuarantee) {
  struct Case {
    std::int64_t bold;
    double dc;
    std::int64_t reroll;
    bool can_succeed;
    bool can_fail;
  };
  const Case cases[] = {
      {10, 12, 0, true, true},     {10, 20, 0, true, true},  {10, 21, 0, false, true},
      {10, 1, 0, true, false},     {10, 2, 0, true, true},   {24, 28, 0, false, true},
      {24, 27, 0, true, true},     {24, 8, 0, true, false},  {0, -4, 0, true, false},
      {10, 30, 4, false, true},    {10, 30, 5, true, false}, {10, 12.9, 0, true, true},
      {10, 1e300, 0, false, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE("bold " + std::to_string(test.bold) + " dc " + std::to_string(test.dc) +
                 " reroll " + std::to_string(test.reroll));
    AccountSnapshot account;
    account.Attributes = {{"BOLD", test.bold}};
    const RollChances chances = ChancesOf(account, Check{"bold", test.dc}, test.reroll);
    EXPECT_EQ(chances.canSucceed, test.can_succeed);
    EXPECT_EQ(chances.canFail, test.can_fail);
  }
  // An attribute the account lacks counts as 10.
  EXPECT_FALSE(ChancesOf(AccountSnapshot{}, Check{"charm", 21}, 0).canSucceed);
  EXPECT_TRUE(ChancesOf(AccountSnapshot{}, Check{"charm", 20}, 0).canSucceed);
}

TEST(SearchTest, KeysIgnoreTheLedgerAndTheGeneratorButNotTheStory) {
  // Two seeds, same state: the generator is not part of the key.
  const auto bundle = MustBundle(kBraveStory);
  Player first = PlayerOn(bundle, 1);
  Player second = PlayerOn(bundle, 2);
  (void)MustAdvance(first);
  (void)MustAdvance(second);
  EXPECT_EQ(StateKey(first), StateKey(second));

  // A success after a reroll and one after two rerolls differ only in the
  // ledger once accepted.
  Player once = first;
  Player twice = first;
  ASSERT_TRUE(RespondTakingOutcome(once, "leap", RollOutcome::kFailure));
  ASSERT_TRUE(RespondTakingOutcome(twice, "leap", RollOutcome::kFailure));
  (void)MustAdvance(once);
  (void)MustAdvance(twice);
  ASSERT_TRUE(RespondTakingOutcome(twice, "reroll", RollOutcome::kFailure));
  (void)MustAdvance(twice);
  EXPECT_NE(StateKey(once), StateKey(twice));  // the reroll number differs
  ASSERT_TRUE(RespondTakingOutcome(once, "reroll", RollOutcome::kSuccess));
  ASSERT_TRUE(RespondTakingOutcome(twice, "reroll", RollOutcome::kSuccess));
  (void)MustAdvance(once);
  (void)MustAdvance(twice);
  ASSERT_TRUE(once.Respond(""));
  ASSERT_TRUE(twice.Respond(""));
  const Moment once_end = MustAdvance(once);
  const Moment twice_end = MustAdvance(twice);
  EXPECT_NE(once_end.Account.MoonsSpent, twice_end.Account.MoonsSpent);
  EXPECT_EQ(StateKey(once), StateKey(twice));

  // The safe option ends in another state: no flag, another choice result.
  Player safe = first;
  ASSERT_TRUE(safe.Respond("wait"));
  (void)MustAdvance(safe);
  EXPECT_NE(StateKey(safe), StateKey(once));
}

TEST(SearchTest, AReseededCopyIsAPlayerMadeWithThatSeed) {
  const auto bundle = MustBundle(ReadFixture());
  const Player fresh = PlayerOn(bundle, 0);
  for (const std::int64_t seed : {1, 42, -7}) {
    // A plain copy, and one made for another thread.
    for (Player copy : {fresh, CopyForThread(fresh)}) {
      ReseedForSearch(copy, seed);
      EXPECT_TRUE(copy == PlayerOn(bundle, seed)) << seed;
    }
  }
  EXPECT_EQ(CurrentEpisodeID(fresh), "story:01");
}

// What a moment shows, kept apart from the moment (which holds the story).
std::string Shown(const Moment& moment) {
  std::string shown = Cat(MomentKindName(moment.Kind), " ", moment.Cursor);
  if (moment.Step != nullptr) {
    for (const Option& option : moment.Step->Options) shown += Cat(" ", option.ID);
  }
  if (moment.Option != nullptr) shown += Cat(" check ", moment.Option->ID);
  if (moment.Check) shown += Cat(" rolled ", moment.Check->Roll);
  for (const Line& line : moment.Lines) shown += Cat(" | ", line.Text);
  return shown;
}

// A thread's copy, made fresh or at any moment of a run (a pending choice, a
// brave check), plays on alone once the player it was copied from and every
// other hold on the bundle are gone, and lets the bundle go when it ends.
TEST(SearchTest, AThreadCopyHoldsTheStoryByItself) {
  const std::string story = ReadFixture();
  bool checked = false;  // some run made a brave check
  for (const std::int64_t seed : {3, 8, 13}) {
    std::vector<std::string> expected;
    {
      Player player = PlayerOn(MustBundle(story), seed);
      Moment moment = MustAdvance(player);
      for (int number = 0; moment.Kind != MomentKind::kEnd; ++number) {
        expected.push_back(Shown(moment));
        ASSERT_TRUE(player.Respond(Policy(moment, seed, number)));
        moment = MustAdvance(player);
      }
      expected.push_back(Shown(moment));
    }
    ASSERT_GT(expected.size(), 3u);
    checked = checked || std::ranges::any_of(expected, [](const std::string& shown) {
                return shown.starts_with("check");
              });
    // Copied before the response to moment copied_at (pending), or after it.
    for (std::size_t copied_at = 0; copied_at < expected.size(); ++copied_at) {
      for (const bool pending : {true, false}) {
        SCOPED_TRACE(
            Cat("seed ", seed, ", copied at moment ", copied_at, pending ? " pending" : ""));
        std::optional<Player> copy;
        std::weak_ptr<const Bundle> watch;
        std::string response;  // to the pending moment
        {
          const std::shared_ptr<const Bundle> bundle = MustBundle(story);
          watch = bundle;
          Player original = PlayerOn(bundle, seed);
          for (std::size_t number = 0; number <= copied_at; ++number) {
            const Moment moment = MustAdvance(original);
            response = Policy(moment, seed, static_cast<int>(number));
            if (number == copied_at && (pending || moment.Kind == MomentKind::kEnd)) break;
            ASSERT_TRUE(original.Respond(response));
          }
          copy.emplace(CopyForThread(original));
        }
        ASSERT_FALSE(watch.expired());
        std::size_t number = copied_at + 1;
        if (pending && number < expected.size()) {
          ASSERT_TRUE(copy->Respond(response));
        }
        for (; number < expected.size(); ++number) {
          const Moment moment = MustAdvance(*copy);
          ASSERT_EQ(Shown(moment), expected[number]);
          if (moment.Kind != MomentKind::kEnd) {
            ASSERT_TRUE(copy->Respond(Policy(moment, seed, static_cast<int>(number))));
          }
        }
        copy.reset();
        EXPECT_TRUE(watch.expired());
      }
    }
  }
  EXPECT_TRUE(checked);
}

class Recorder final : public WalkObserver {
 public:
  void StepTaken(const json::Value& step) override {
    auto id = step.FindFold("id");
    steps.insert(id && id->IsString() ? std::string(id->AsString()) : "?");
  }
  void BranchTaken(const json::Value& if_step, bool then_side) override {
    auto id = if_step.FindFold("id");
    branches.insert(std::string(id ? id->AsString() : "") + (then_side ? ":then" : ":else"));
  }
  std::set<std::string> steps;
  std::set<std::string> branches;
};

TEST(SearchTest, TheObserverSeesEveryStepAndSideTaken) {
  const std::string story = OneEpisode(
      R"([{"type":"narrator","id":"n1","text":"a"},
          [{"type":"bg","id":"b1","name":"x"},{"type":"sfx","id":"s1","name":"y"}],
          {"type":"if","id":"i1","condition":{"type":"flag","name":"f"},
           "then":[{"type":"narrator","id":"n2","text":"never"}],
           "else":[{"type":"pause","id":"p1"}]},
          {"type":"narrator","id":"n3","text":"b"}])");
  Player player = MustPlayer(story);
  Recorder recorder;
  SetWalkObserver(player, &recorder);
  Player unobserved = MustPlayer(story);
  const Moment pause = MustAdvance(player);
  EXPECT_EQ(pause, MustAdvance(unobserved));
  EXPECT_EQ(recorder.steps, (std::set<std::string>{"n1", "b1", "s1", "i1", "p1"}));
  EXPECT_EQ(recorder.branches, (std::set<std::string>{"i1:else"}));
  ASSERT_TRUE(player.Respond(""));
  (void)MustAdvance(player);
  EXPECT_TRUE(recorder.steps.contains("n3"));
  EXPECT_FALSE(recorder.steps.contains("n2"));
  EXPECT_EQ(ErrorOf(player.Advance()), "story has ended");
}

}  // namespace
}  // namespace player

// A three-episode story played end to end: gates, a level-up, a death and a
// revive, rerolls to the guarantee, and each way a story can end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "player/player_testing.h"
#include "player/replay.h"
#include "player/visible.h"
#include "support/strings.h"

namespace player {
namespace {

using testing::Describe;
using testing::MustAdvance;

// The fixture is found beside this source through __FILE__, so the source tree must be readable at
// its compile-time path when the test runs. A file that can't be opened gives an empty text, and
// the expectation then prints the path.
std::string ReadFixture() {
  const auto path = std::filesystem::path(__FILE__).parent_path() / "testdata" / "story.json";
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  EXPECT_FALSE(text.str().empty()) << path;
  return text.str();
}

// responses[i] answers moments[i]. The end moment takes no answer, so a finished run has one
// response fewer than it has moments.
struct Playthrough {
  std::vector<Moment> moments;
  std::vector<std::string> responses;
  std::vector<std::string> trail;  // "kind@cursor" per moment
};

// The reader's policy: dare in the first episode and reroll to success, push
// on, hold the door and accept every failure, revive, put the level-up points
// into BOLD, and take final_choice at the last choice.
std::string Policy(const Moment& moment, std::string_view final_choice) {
  switch (moment.Kind) {
    case MomentKind::kChoice:
      if (moment.EpisodeID == "story:01") return "dare";
      if (moment.EpisodeID == "story:03") return std::string(final_choice);
      return moment.Step->Options.size() == 1 ? "1" : "hold";
    case MomentKind::kCheck:
      // A success needs only the empty response to go on. Failures are rerolled in the first
      // episode alone, which keeps every reroll in the ledger tied to story:01.
      if (moment.Check->Success) return "";
      return moment.EpisodeID == "story:01" ? "reroll" : "accept";
    case MomentKind::kDead:
      return "revive";
    case MomentKind::kLevelUp:
      return "BOLD=3";
    default:
      return "";
  }
}

// Plays a story from a fresh player to its end: advance, record the moment, then answer it by
// Policy. The cap of 200 moments stops a story that never ends. If the player can't be created,
// the run comes back empty.
Playthrough Play(const std::shared_ptr<const Bundle>& bundle, const Config& config,
                 std::string_view final_choice) {
  Playthrough run;
  auto created = NewWithConfig(bundle, "", config);
  EXPECT_TRUE(created);
  if (!created) return run;
  Player& player = *created;
  while (!player.Done() && run.moments.size() < 200) {
    Moment moment = MustAdvance(player);
    run.trail.push_back(std::string(MomentKindName(moment.Kind)) + "@" + moment.Cursor);
    run.moments.push_back(moment);
    // The end moment is recorded before the loop leaves, but it gets no response.
    if (moment.Kind == MomentKind::kEnd) break;
    run.responses.push_back(Policy(moment, final_choice));
    testing::MustRespond(player, run.responses.back());
  }
  return run;
}

TEST(StoryTest, CompletedPlaythrough) {
  const auto bundle = testing::MustBundle(ReadFixture());
  EXPECT_EQ(bundle->Order, (std::vector<std::string>{"story:01", "story:02", "story:03"}));
  Config config;
  config.Seed = 42;
  Playthrough run = Play(bundle, config, "a");

  std::vector<std::string> want = {"choice@0010_ch"};
  // Six checks follow the one choice: the first roll and five rerolls. They take indices 1 to 6,
  // so moments[6] below is the one with Reroll 5.
  for (int i = 0; i < 6; ++i) want.push_back("check@0010_ch");
  want.push_back("pause@0014_pau");
  for (const char* cursor : {"0002_ch", "0003_ch"}) {
    want.push_back(std::string("choice@") + cursor);
    want.push_back(std::string("check@") + cursor);
  }
  for (int i = 4; i <= 10; ++i) {
    // Pads the number to four digits: 4 gives "0004_ch" and 10 gives "0010_ch".
    const std::string cursor = support::Cat(i < 10 ? "000" : "00", i, "_ch");
    want.push_back("choice@" + cursor);
    want.push_back("check@" + cursor);
  }
  for (const char* step :
       {"dead@0012_cg", "cg@0012_cg", "level_up@episode-end", "choice@0001_ch", "end@"}) {
    want.push_back(step);
  }
  EXPECT_EQ(run.trail, want);
  // The checks below index into the moments, some of them from the back, so a wrong length has to
  // stop the test here.
  ASSERT_EQ(run.moments.size(), want.size());

  EXPECT_EQ(Describe(run.moments.front().Lines),
            (std::vector<std::string>{"episode: Arrival", "stage: Background: street (fade)",
                                      "audio: Music: theme", "narrator: Rain on the window.",
                                      "dialogue: ANN: You came.", "state: Affection Ann +2",
                                      "stage: Character: Ann \u2014 smile", "audio: SFX: door"}));
  const Moment& guaranteed = run.moments[6];
  EXPECT_EQ(guaranteed.Check->Reroll, 5);
  EXPECT_TRUE(guaranteed.Check->Guaranteed);
  EXPECT_EQ(Describe(run.moments[7].Lines),
            (std::vector<std::string>{"narrator: Ann is impressed."}));
  EXPECT_EQ(Describe(run.moments[8].Lines),
            (std::vector<std::string>{"episode: Storm", "narrator: The storm breaks."}));
  // Counted from the back of the 31 moments: dead is 26, cg 27, level_up 28, the last choice 29
  // and end 30.
  const Moment& dead = run.moments[run.moments.size() - 5];
  EXPECT_EQ(dead.Account.SAN, 0);
  EXPECT_EQ(Describe(dead.Lines), (std::vector<std::string>{"narrator: You collapse."}));
  const Moment& level_up = run.moments[run.moments.size() - 3];
  EXPECT_EQ(level_up.LevelFrom, 1);
  EXPECT_EQ(level_up.Account.Level, 2);
  // The level-up comes at the end of the second episode, before the player enters story:03.
  EXPECT_EQ(level_up.EpisodeID, "story:02");
  const Moment& end = run.moments.back();
  EXPECT_EQ(end.EndType, "good_end");
  EXPECT_EQ(end.EpisodeID, "story:03");

  const AccountSnapshot& account = end.Account;
  EXPECT_EQ(account.SAN, 100);
  EXPECT_EQ(account.XP, 16);
  EXPECT_EQ(account.Level, 2);
  EXPECT_EQ(account.UnspentAttributePoints, 0);
  EXPECT_EQ(account.Attributes.at("BOLD"), 13);
  // The sum fits five rerolls at 2 and one revive at 8, 5 * 2 + 8 = 18, which are also the six
  // spends: the rerolls at 0 to 4 and the revive at 5.
  EXPECT_EQ(account.MoonsSpent, 18);
  ASSERT_EQ(account.Spends.size(), 6u);
  EXPECT_EQ(account.Spends[0], (Spend{"reroll", 2, "story:01", "0010_ch"}));
  EXPECT_EQ(account.Spends[5], (Spend{"revive", 8, "story:02", "0012_cg"}));
}

TEST(StoryTest, ExperienceOfEachEnding) {
  const auto bundle = testing::MustBundle(ReadFixture());
  struct Case {
    std::string final_choice;
    std::string stop_after;
    TerminalExperience want;
    std::string want_end_type;
    std::string want_next;
    std::size_t visited;
  };
  // Option "b" leads to story:99, which is not among the bundle's three episodes, so the run ends
  // in story:03 and names the target. The slice stops after story:02, before the last choice, so
  // its final_choice is never used.
  const Case cases[] = {
      {"a", "", {"completed", "story:03", "good_end", ""}, "good_end", "", 3},
      {"b",
       "",
       {"missing_target", "story:03", "continues", "story:99"},
       "continues",
       "story:99",
       3},
      {"a",
       "story:02",
       {"slice_completed", "story:02", "", "story:03"},
       "slice_completed",
       "story:03",
       2},
  };
  for (const Case& c : cases) {
    Config config;
    config.Seed = 7;
    config.StopAfterEpisodeID = c.stop_after;
    auto player = NewWithConfig(bundle, "", config);
    ASSERT_TRUE(player);
    // Declared outside the loop because the checks after it read the end moment that the loop
    // stopped on.
    Moment moment;
    for (int guard = 0; guard < 200 && !player->Done(); ++guard) {
      moment = MustAdvance(*player);
      if (moment.Kind == MomentKind::kEnd) break;
      testing::MustRespond(*player, Policy(moment, c.final_choice));
    }
    EXPECT_EQ(moment.Kind, MomentKind::kEnd);
    EXPECT_EQ(moment.EndType, c.want_end_type);
    EXPECT_EQ(moment.Next, c.want_next);
    const ExperienceSnapshot experience = player->Experience();
    EXPECT_EQ(experience.Terminal, c.want);
    EXPECT_EQ(experience.VisitedEpisodeIDs.size(), c.visited);
    EXPECT_EQ(experience.Transitions.front(), (EpisodeTransition{"story:01", "story:02"}));
    // Each move between episodes is one transition, so three visited episodes give two and the
    // slice gives one.
    EXPECT_EQ(experience.Transitions.size(), c.visited - 1);
    EXPECT_EQ(experience.Choices.front(), (ChoiceRecord{"story:01", "dare", "success"}));
    // One choice in story:01, nine in story:02 (0002_ch to 0010_ch) and one in story:03 make 11;
    // the slice never reaches the last. However often "dare" is rolled, it stays one record with
    // its final result.
    EXPECT_EQ(experience.Choices.size(), c.visited == 3 ? 11u : 10u);
    if (c.visited == 3) {
      EXPECT_EQ(experience.Choices.back().OptionID, c.final_choice);
      // The last choice leads to no check, so its result is "selected" where the first choice has
      // "success".
      EXPECT_EQ(experience.Choices.back().Result, "selected");
    }
    EXPECT_EQ(experience.FinalAccount, moment.Account);
  }
}

TEST(StoryTest, SameSeedAndResponsesReplayExactly) {
  const auto bundle = testing::MustBundle(ReadFixture());
  Config config;
  config.Seed = -123456789;
  config.Attributes = {{"bold", 12}};
  const Playthrough first = Play(bundle, config, "a");
  // The second run parses the fixture again, so it can't lean on steps the first run has already
  // decoded.
  const Playthrough second = Play(testing::MustBundle(ReadFixture()), config, "a");
  ASSERT_EQ(first.moments.size(), second.moments.size());
  for (std::size_t i = 0; i < first.moments.size(); ++i) {
    // Steps are decoded again from another document, so compare their ids.
    Moment left = first.moments[i];
    Moment right = second.moments[i];
    EXPECT_EQ(left.Step == nullptr, right.Step == nullptr);
    if (left.Step && right.Step) {
      EXPECT_EQ(left.Step->ID, right.Step->ID);
    }
    // Both are copies, so clearing these pointers leaves the runs untouched. With them gone, the
    // comparison of whole moments covers the fields that must match across two documents.
    left.Step = right.Step = nullptr;
    left.Option = right.Option = nullptr;
    EXPECT_TRUE(left == right) << "moment " << i;
  }

  // Restoring from the stored responses reaches the same player state.
  for (const std::size_t count : {std::size_t{0}, std::size_t{5}, first.responses.size()}) {
    // The prefixes are a story not yet answered, one answered partway and one answered in full.
    // Only the full one leaves the player done, though the end moment itself has no response in
    // the list.
    std::span<const std::string> prefix(first.responses.data(), count);
    auto restored = Restore(bundle, "", config, prefix);
    ASSERT_TRUE(restored) << restored.error().message();
    auto replayed = Restore(bundle, "", config, prefix);
    ASSERT_TRUE(replayed);
    EXPECT_TRUE(*restored == *replayed);
    EXPECT_EQ(restored->Done(), count == first.responses.size());
  }
  std::vector<std::string> too_many = first.responses;
  too_many.push_back("");
  // Responses are numbered from 0, so the one added too many has the old size as its number.
  EXPECT_EQ(
      testing::ErrorOf(Restore(bundle, "", config, too_many)),
      support::Cat("session replay overran the story end at response ", first.responses.size()));
  // "dare" is valid and opens a check; "maybe" is no answer to it, and the error names it as
  // response 1, counting from 0.
  std::vector<std::string> invalid = {"dare", "maybe"};
  EXPECT_EQ(testing::ErrorOf(Restore(bundle, "", config, invalid)),
            "session replay: invalid stored response 1 \"maybe\": type reroll or accept");

  // Only "dare" is replayed, so the player stands at the first roll of the check. One reroll leads
  // to a second check moment with Reroll 1, and a word that check doesn't know is refused with the
  // engine's message.
  auto player =
      Restore(bundle, "", config, std::span<const std::string>(first.responses.data(), 1));
  ASSERT_TRUE(player);
  auto next = RespondAndAdvance(*player, "reroll");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->Kind, MomentKind::kCheck);
  EXPECT_EQ(next->Check->Reroll, 1);
  EXPECT_EQ(testing::ErrorOf(RespondAndAdvance(*player, "what")), "type reroll or accept");
}

TEST(StoryTest, PlayersOnManyThreadsShareOneBundle) {
  // Steps are decoded once per bundle, by whichever player reaches them
  // first; players racing through one bundle must each see the story as a
  // lone player over a bundle of its own does. (Raw values of two documents
  // never compare equal, so moments are compared as the reader sees them.)
  Config config;
  config.Seed = 42;
  const auto own = testing::MustBundle(ReadFixture());
  const Playthrough alone = Play(own, config, "a");
  // Play returns an empty run when it can't create a player, and empty runs would all match one
  // another below.
  ASSERT_FALSE(alone.moments.empty());
  const auto shared = testing::MustBundle(ReadFixture());
  constexpr int kThreads = 4;
  std::vector<Playthrough> runs(kThreads);
  {
    // A jthread joins when it is destroyed, so the end of this inner scope waits for all the
    // players. Without the scope the loop below could read runs still being written.
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i) {
      // runs already has its full size, so each thread assigns to an element of its own and
      // nothing is reallocated. i is captured by value because the loop changes it.
      threads.emplace_back([&, i] { runs[i] = Play(shared, config, "a"); });
    }
  }
  for (const Playthrough& run : runs) {
    EXPECT_EQ(run.trail, alone.trail);
    EXPECT_EQ(run.responses, alone.responses);
    ASSERT_EQ(run.moments.size(), alone.moments.size());
    for (std::size_t i = 0; i < run.moments.size(); ++i) {
      const Moment& got = run.moments[i];
      const Moment& want = alone.moments[i];
      // Lines are compared in full first, because the visible form reduces a line's URL to whether
      // there is one.
      EXPECT_EQ(got.Lines, want.Lines) << "moment " << i;
      EXPECT_TRUE(VisibleMomentOf(got) == VisibleMomentOf(want)) << "moment " << i;
      ASSERT_EQ(got.Step == nullptr, want.Step == nullptr) << "moment " << i;
      if (got.Step != nullptr) {
        EXPECT_EQ(got.Step->ID, want.Step->ID);
        // The visible moment keeps no addresses, so a difference in the step's URL would show only
        // here.
        EXPECT_EQ(got.Step->URL, want.Step->URL);
        EXPECT_EQ(got.Step->Options.size(), want.Step->Options.size());
      }
    }
  }
}

}  // namespace
}  // namespace player

// The session command's JSON object for every kind of moment, against a
// golden file (testdata/moment_replies.json, the objects one after another).
#include "moment_json.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/read_file.h"

namespace talewick {
namespace {

using player::Moment;
using player::MomentKind;

// Base puts this same account into each moment below. Its numbers fit the other fixtures: bold 12
// is also the score in Roll, and Level 2 follows the LevelFrom of 1 in the level-up moment.
player::AccountSnapshot Account() {
  player::AccountSnapshot account;
  account.SAN = 85;
  account.SANMax = 100;
  account.XP = 4;
  account.Level = 2;
  account.Attributes = {{"bold", 12}, {"smart", 10}};
  account.UnspentAttributePoints = 3;
  account.MoonsSpent = 2;
  account.Spends = {{"reroll", 2, "ep:1", "0004_ch"}};
  return account;
}

// Sets only what all the moments share. Lines, Step, Check, LevelFrom and EndType keep their
// defaults, so each case in EveryKind adds just the fields its kind needs.
Moment Base(MomentKind kind, std::string cursor) {
  Moment moment;
  moment.Kind = kind;
  moment.EpisodeID = "ep:1";
  moment.Title = "The Ledge";
  moment.Cursor = std::move(cursor);
  moment.Account = Account();
  return moment;
}

// The step is filled while it can still be changed and then handed out as a pointer to const.
// `fill` is a plain function pointer, so the lambdas passed here cannot capture anything.
std::shared_ptr<const player::Step> StepWith(void (*fill)(player::Step&)) {
  auto step = std::make_shared<player::Step>();
  fill(*step);
  return step;
}

// The numbers must add up as a real roll would: a success is 15 + 1 = 16 against 12, a failure is
// 3 + 1 = 4 against 12. `reroll` is passed through unchanged, 0 for the first roll below and 1 for
// the second.
player::CheckResult Roll(bool success, std::int64_t reroll) {
  return {"bold", 12, success ? 15 : 3, 1, success ? 16 : 4, 12, success, reroll, false};
}

// One moment of every kind, a reroll among them, as the engine makes them.
std::vector<Moment> EveryKind() {
  // Order matters twice: the golden file holds the objects in this sequence, and the refusal test
  // takes element 0 as the choice moment.
  std::vector<Moment> moments;
  Moment choice = Base(MomentKind::kChoice, "0004_ch");
  choice.Lines = {{player::LineKind::kEpisode, "The Ledge", "", "ep:1"},
                  {player::LineKind::kStage, "Background: cliff", "https://cdn.example/c.png", ""},
                  {player::LineKind::kDialogue, "MIA: Jump or wait?", "", ""}};
  choice.Step = StepWith([](player::Step& step) {
    step.ID = "0004_ch";
    // One option has no check and the other has one with a fractional value, so both shapes of an
    // option reach the writer.
    step.Options = {{"wait", "safe", "Wait for the rope", std::nullopt, {}},
                    {"leap", "brave", "Leap across", player::Check{"bold", 12.5}, {}}};
  });
  moments.push_back(choice);
  Moment check = Base(MomentKind::kCheck, "0004_ch");
  check.Check = Roll(false, 0);
  moments.push_back(check);
  // Same kind and cursor as the failed check before it; only the roll differs.
  Moment reroll = Base(MomentKind::kCheck, "0004_ch");
  reroll.Check = Roll(true, 1);
  moments.push_back(reroll);
  moments.push_back(Base(MomentKind::kDead, "0006_pause"));
  Moment level_up = Base(MomentKind::kLevelUp, "episode-end");
  level_up.LevelFrom = 1;
  moments.push_back(level_up);
  Moment pause = Base(MomentKind::kPause, "0006_pause");
  pause.Step = StepWith([](player::Step& step) { step.ID = "0006_pause"; });
  moments.push_back(pause);
  Moment trick = Base(MomentKind::kTrick, "0007_trick");
  trick.Step = StepWith([](player::Step& step) {
    step.TrickType = "mirror";
    step.Prompt = "Tilt the phone";
  });
  moments.push_back(trick);
  Moment cg = Base(MomentKind::kCg, "0008_cg");
  cg.Step = StepWith([](player::Step& step) {
    step.Content = "The bridge at dawn";
    step.URL = "https://cdn.example/bridge.png";
  });
  moments.push_back(cg);
  Moment minigame = Base(MomentKind::kMinigame, "0009_game");
  minigame.Step = StepWith([](player::Step& step) {
    step.Name = "Knots";
    step.Description = "Tie the rope";
    step.GameURL = "https://games.example/knots";
  });
  moments.push_back(minigame);
  // The end moment has no cursor, because nothing waits after it.
  Moment end = Base(MomentKind::kEnd, "");
  end.EndType = "complete";
  moments.push_back(end);
  return moments;
}

TEST(MomentReplyTest, EveryKindMatchesTheGoldenFile) {
  std::string all;
  for (const Moment& moment : EveryKind()) {
    // Only the last moment is an end, so one object in the joined text is written with done set to
    // true.
    const bool done = moment.Kind == MomentKind::kEnd;
    all += MomentReplyJSON(MomentReply{true, "", &moment, done});
  }
  auto golden = support::ReadWholeFile(TALEWICK_EVAL_UNIT_TESTDATA "/moment_replies.json");
  // An unreadable golden file must stop the test here, before *golden is used below.
  ASSERT_TRUE(golden) << golden.error().message();
  EXPECT_EQ(all, *golden);
}

// A refused response carries the reason and the moment still waiting, with
// what it takes.
TEST(MomentReplyTest, RefusedResponseNamesWhatIsExpected) {
  // The reply holds only a pointer to its moment, so the vector is kept in a named variable that
  // outlives the call.
  const std::vector<Moment> moments = EveryKind();
  const std::string text =
      MomentReplyJSON(MomentReply{false, "option \"9\" is not visible here", &moments[0], false});
  // The reason contains double quotes, so this also proves that they come out escaped in the JSON
  // string.
  EXPECT_TRUE(
      text.starts_with("{\n  \"accepted\": false,\n"
                       "  \"reason\": \"option \\\"9\\\" is not visible here\",\n"
                       "  \"moment\": {\n    \"kind\": \"choice\",\n"))
      << text;
  // Options are numbered from 1 in the order of the step: "wait" is 1 and "leap" is 2.
  EXPECT_NE(text.find("  \"expects\": {\n"
                      "    \"enter\": false,\n"
                      "    \"options\": [\n"
                      "      {\n"
                      "        \"number\": 1,\n"
                      "        \"id\": \"wait\"\n"
                      "      },\n"
                      "      {\n"
                      "        \"number\": 2,\n"
                      "        \"id\": \"leap\"\n"
                      "      }\n"
                      "    ]\n"
                      "  },\n"),
            std::string::npos)
      << text;
  EXPECT_TRUE(text.ends_with("  \"done\": false\n}\n")) << text;
}

}  // namespace
}  // namespace talewick

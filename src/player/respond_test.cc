// Responses: choices, brave checks, rerolls, revives and level-ups.
#include <gtest/gtest.h>

#include <set>

#include "player/player_testing.h"
#include "support/strings.h"

namespace player {
namespace {

using support::Cat;
using testing::Describe;
using testing::ErrorOf;
using testing::MustAdvance;
using testing::MustPlayer;
using testing::MustRespond;
using testing::OneEpisode;

// A brave choice that can never succeed before the guarantee (max total 27).
std::string HopelessChoice(std::string_view id, std::string_view steps = "") {
  // The "dare" object is left open here so that its steps can still be added; the last piece
  // closes it and adds the safe "wait" option. BOLD starts at 10 in these tests, which adds
  // nothing to the die, so even a 20 misses DC 30.
  std::string choice = Cat(
      R"({"type":"choice","id":")", id,
      R"(","options":[{"id":"dare","mode":"brave","text":"Dare","check":{"attr":"bold","dc":30})");
  if (!steps.empty()) choice += Cat(R"(,"steps":)", steps);
  choice += R"(},{"id":"wait","mode":"safe","text":"Wait"}]})";
  return choice;
}

// The option IDs are picked to collide with positions: the first option's ID is "2". Input "2"
// still picks the second option, "b", so a number in range counts as a position before it is tried
// as an ID.
TEST(RespondTest, ChoiceInputs) {
  const std::string choice = R"({"type":"choice","id":"c","options":[
      {"id":"2","mode":"safe","text":"first"},{"id":"b","mode":"safe","text":"second"},
      {"id":"Long","mode":"safe","text":"third"}]})";
  struct Case {
    std::string input;
    std::string want;  // chosen option id or the error
  };
  // Outer spaces, the wide space U+3000 among them, are trimmed and case is folded, so " B " finds
  // "b". A space inside the input gets an error of its own, and a quote in the input comes back
  // escaped in the message.
  const Case cases[] = {
      {"1", "2"},
      {"2", "b"},
      {" B ", "b"},
      {"+2", "b"},
      {"long", "Long"},
      {"4", "option \"4\" is not visible here"},
      {"0", "option \"0\" is not visible here"},
      {"-1", "option \"-1\" is not visible here"},
      {"zz\"", "option \"zz\\\"\" is not visible here"},
      {"a b", "choose by ID or number only; brave checks roll automatically"},
      {"", "choose a visible option ID or number"},
      {" \u3000 ", "choose a visible option ID or number"},
  };
  for (const Case& c : cases) {
    // Each case needs a new player, because an accepted choice uses up the moment and would leave
    // nothing for the next input to answer.
    Player player = MustPlayer(OneEpisode("[" + choice + "]"));
    EXPECT_EQ(MustAdvance(player).Kind, MomentKind::kChoice);
    auto status = player.Respond(c.input);
    // On success the recorded option ID is read back, which shows what a number was resolved to;
    // on failure the error text takes its place, so one column of the table covers both.
    std::string got =
        status ? player.Experience().Choices.at(0).OptionID : status.error().message();
    EXPECT_EQ(got, c.want) << c.input;
  }
}

TEST(RespondTest, ContinueInputs) {
  struct Case {
    std::string step;
    std::vector<std::string> accepted;
    std::vector<std::string> refused;
    std::string refusal;
  };
  // The accepted words depend on the kind of step: "c" continues a pause or a picture but is
  // refused by a minigame, which takes "skip" where a pause refuses it.
  const Case cases[] = {
      {R"({"type":"pause","id":"p"})",
       {"", "continue", " DONE ", "C"},
       {"skip", "x"},
       "press Enter or type continue"},
      {R"({"type":"trick","id":"t"})",
       {"", "Continue"},
       {"complete"},
       "press Enter or type continue"},
      {R"({"type":"cg_show","id":"g"})", {"c"}, {"done!"}, "press Enter or type continue"},
      {R"({"type":"minigame","id":"m"})",
       {"", "done", "COMPLETE", "skip", "continue"},
       {"c", "won"},
       "press Enter, or type done or skip"},
  };
  for (const Case& c : cases) {
    for (const std::string& input : c.accepted) {
      // A new player for each input keeps one accepted answer from changing what the next one
      // meets.
      Player player = MustPlayer(OneEpisode("[" + c.step + "]"));
      (void)MustAdvance(player);
      EXPECT_EQ(ErrorOf(player.Respond(input)), "<ok>") << c.step << " " << input;
    }
    for (const std::string& input : c.refused) {
      Player player = MustPlayer(OneEpisode("[" + c.step + "]"));
      (void)MustAdvance(player);
      EXPECT_EQ(ErrorOf(player.Respond(input)), c.refusal) << c.step << " " << input;
    }
  }
}

// A safe choice gives 1 XP as soon as it is answered, but the line that tells of it waits and
// comes out with the next moment, here the pause.
TEST(RespondTest, SafeChoiceQueuesItsLine) {
  Player player =
      MustPlayer(OneEpisode("[" + HopelessChoice("c") + R"(, {"type":"pause","id":"p"}])"));
  (void)MustAdvance(player);
  MustRespond(player, "wait");
  EXPECT_EQ(player.Account().XP, 1);
  Moment pause = MustAdvance(player);
  // This must stop the test when it fails, because the next line indexes the first element.
  ASSERT_FALSE(pause.Lines.empty());
  EXPECT_EQ(Describe(pause.Lines)[0], "state: Safe choice \u00b7 XP +1 \u2192 1 \u00b7 LV1");
  // A safe choice is recorded with the result "selected"; "success" and "fail" are kept for brave
  // checks.
  EXPECT_EQ(player.Experience().Choices, (std::vector<ChoiceRecord>{{"e", "wait", "selected"}}));
}

// Follows one check that cannot be won by rolling through a free first roll and five paid rerolls.
// The sixth roll is guaranteed: it shows a 20 and succeeds although 20 is still below DC 30.
TEST(RespondTest, RerollsReachTheGuarantee) {
  Player player =
      MustPlayer(OneEpisode("[" + HopelessChoice("0001_ch") + R"(, {"type":"pause","id":"p"}])"));
  (void)MustAdvance(player);
  MustRespond(player, "dare");
  // The roll and its cost happen inside Respond, so the failure has already taken 15 SAN before
  // the next Advance shows the check.
  EXPECT_EQ(player.Account().SAN, 85);
  for (int reroll = 0; reroll <= 5; ++reroll) {
    Moment check = MustAdvance(player);
    ASSERT_EQ(check.Kind, MomentKind::kCheck);
    EXPECT_EQ(check.Cursor, "0001_ch");
    EXPECT_TRUE(check.Lines.empty());
    ASSERT_NE(check.Option, nullptr);
    EXPECT_EQ(check.Option->ID, "dare");
    ASSERT_TRUE(check.Check.has_value());
    EXPECT_EQ(check.Check->Reroll, reroll);
    EXPECT_EQ(check.Check->DC, 30);
    // Each reroll costs 2 Moons and the first roll is free, so the total runs 0, 2, 4, 6, 8, 10.
    EXPECT_EQ(check.Account.MoonsSpent, 2 * reroll);
    if (reroll < 5) {
      EXPECT_FALSE(check.Check->Success);
      // A refused word leaves the check open, which is why the reroll on the next line still
      // works.
      EXPECT_EQ(ErrorOf(player.Respond("again")), "type reroll or accept");
      MustRespond(player, reroll % 2 == 0 ? "reroll" : " REROLL ");
    } else {
      EXPECT_TRUE(check.Check->Success);
      EXPECT_TRUE(check.Check->Guaranteed);
      EXPECT_EQ(check.Check->Roll, 20);
      // A reroll replaces the earlier result instead of adding to it. The success counts from the
      // 100 held before the choice, so the 15 lost to the failure is gone and 100 + 5 is cut to
      // the maximum of 100.
      EXPECT_EQ(check.Account.SAN, 100 + 0);  // 5 above the SAN before the choice, capped
      EXPECT_EQ(check.Account.XP, 2);
      EXPECT_EQ(ErrorOf(player.Respond("reroll")), "press Enter to continue");
      MustRespond(player, "accept");
    }
  }
  const AccountSnapshot account = player.Account();
  ASSERT_EQ(account.Spends.size(), 5u);
  for (const Spend& spend : account.Spends) EXPECT_EQ(spend, (Spend{"reroll", 2, "e", "0001_ch"}));
  // The five failures leave no record of their own; the choice is stored once, with the result
  // that was finally accepted.
  EXPECT_EQ(player.Experience().Choices, (std::vector<ChoiceRecord>{{"e", "dare", "success"}}));
  EXPECT_EQ(MustAdvance(player).Kind, MomentKind::kPause);
}

// Conditions inside a branch see the choice just made and its check, but read the account as it
// was before the choice: SAN compares as 100 while the live value is 85. After the branch the
// check is forgotten at once, while the old account stays in use until the pause has been
// answered.
TEST(RespondTest, BranchSeesItsOwnChoiceAndCheckAndTheAccountBeforeIt) {
  const std::string branch = R"([
      {"type":"if","id":"i1","condition":{"type":"choice","option":"DARE","result":"fail"},"then":[{"type":"narrator","text":"choice recorded"}]},
      {"type":"if","id":"i2","condition":{"type":"check","result":"fail"},"then":[{"type":"narrator","text":"check failed"}]},
      {"type":"if","id":"i3","condition":{"type":"comparison","op":"==","left":{"kind":"value","name":"san"},"right":{"kind":"literal","value":100}},"then":[{"type":"narrator","text":"san before choice"}]}])";
  // "leaked" would appear only if the check result outlived the branch. The steps after the pause
  // and the gate both ask for 85, so they hold only once conditions read the live account again.
  const std::string steps = "[" + HopelessChoice("c", branch) + R"(,
      {"type":"if","id":"i4","condition":{"type":"check","result":"fail"},"then":[{"type":"narrator","text":"leaked"}]},
      {"type":"if","id":"i5","condition":{"type":"comparison","op":"==","left":{"kind":"value","name":"san"},"right":{"kind":"literal","value":100}},"then":[{"type":"narrator","text":"still frozen"}]},
      {"type":"pause","id":"p"},
      {"type":"if","id":"i6","condition":{"type":"comparison","op":"==","left":{"kind":"value","name":"san"},"right":{"kind":"literal","value":85}},"then":[{"type":"narrator","text":"live again"}]}],
      "gate":{"if":{"type":"comparison","op":"==","left":{"kind":"value","name":"san"},"right":{"kind":"literal","value":85}},"end":"live_gate"}})";
  Player player = MustPlayer(R"({"episode_id":"e","steps":)" + steps);
  (void)MustAdvance(player);
  MustRespond(player, "dare");
  (void)MustAdvance(player);
  // An empty answer accepts the failed check, and the branch steps play on the next Advance.
  MustRespond(player, "");
  Moment pause = MustAdvance(player);
  EXPECT_EQ(Describe(pause.Lines),
            (std::vector<std::string>{"narrator: choice recorded", "narrator: check failed",
                                      "narrator: san before choice", "narrator: still frozen"}));
  MustRespond(player, "");
  Moment end = MustAdvance(player);
  EXPECT_EQ(Describe(end.Lines), (std::vector<std::string>{"narrator: live again"}));
  EXPECT_EQ(end.EndType, "live_gate");
}

// Seven failures at 15 SAN each come to 105, enough to bring 100 down to 0: six leave 10 and the
// seventh stops at zero. The returned array is still open and ends in a comma, so the caller must
// add at least one more step and the closing bracket.
std::string SevenFailures(std::string_view last_branch) {
  std::string steps = "[";
  for (int i = 1; i <= 7; ++i) {
    steps += HopelessChoice(Cat("c", i), i == 7 ? last_branch : "") + ",";
  }
  return steps;
}

// Reaching zero SAN does not stop the story at once. The last branch and the narration after it
// still play, and the dead moment then takes the place of the next step that needs an answer.
TEST(RespondTest, DeathAtTheNextInteractiveStepAndReviveInPlace) {
  const std::string steps =
      SevenFailures(R"([{"type":"narrator","text":"you fall"}])") +
      R"({"type":"narrator","text":"after"},{"type":"pause","id":"0042_pau"},{"type":"narrator","text":"later"}])";
  Player player = MustPlayer(OneEpisode(steps));
  for (int i = 1; i <= 7; ++i) {
    EXPECT_EQ(MustAdvance(player).Kind, MomentKind::kChoice);
    MustRespond(player, "dare");
    EXPECT_EQ(MustAdvance(player).Kind, MomentKind::kCheck);
    MustRespond(player, "");
  }
  EXPECT_EQ(player.Account().SAN, 0);
  Moment dead = MustAdvance(player);
  EXPECT_EQ(dead.Kind, MomentKind::kDead);
  // The dead moment carries the cursor of the pause it holds back, and the revive is booked
  // against that same step.
  EXPECT_EQ(dead.Cursor, "0042_pau");
  EXPECT_EQ(Describe(dead.Lines),
            (std::vector<std::string>{"narrator: you fall", "narrator: after"}));
  EXPECT_EQ(ErrorOf(player.Respond("")), "type revive to spend 8 Moons and restore SAN");
  MustRespond(player, " Revive ");
  Moment pause = MustAdvance(player);
  EXPECT_EQ(pause.Kind, MomentKind::kPause);
  EXPECT_EQ(pause.Cursor, "0042_pau");
  // After the revive the pause itself appears with only the revive line; the narration already
  // shown with the dead moment is not repeated.
  EXPECT_EQ(Describe(pause.Lines),
            (std::vector<std::string>{
                "state: Revived in place \u00b7 SAN 100/100 \u00b7 Moons spent +8 (total 8)"}));
  EXPECT_EQ(pause.Account.Spends, (std::vector<Spend>{{"revive", 8, "e", "0042_pau"}}));
  // Each accepted failure is worth 1 XP, so seven give 7, and reviving takes none of it away.
  EXPECT_EQ(pause.Account.XP, 7);
  MustRespond(player, "");
  EXPECT_EQ(Describe(MustAdvance(player).Lines), (std::vector<std::string>{"narrator: later"}));
}

// With no interactive step left, death is raised at the end of the episode under the cursor
// "episode-end". A gate that ends in "bad_ending" is the exception: it ends the story with SAN at
// 0 and asks for no revive.
TEST(RespondTest, DeathAtEpisodeEndAndTheBadEndingException) {
  for (const std::string end_type : {"complete_run", "bad_ending"}) {
    const std::string document = R"({"episode_id":"e","steps":)" + SevenFailures("") +
                                 R"({"type":"narrator","text":"tail"}],"gate":{"end":")" +
                                 end_type + "\"}}";
    Player player = MustPlayer(document);
    for (int i = 1; i <= 7; ++i) {
      (void)MustAdvance(player);
      MustRespond(player, "1");
      (void)MustAdvance(player);
      MustRespond(player, "accept");
    }
    Moment moment = MustAdvance(player);
    if (end_type == "bad_ending") {
      EXPECT_EQ(moment.Kind, MomentKind::kEnd);
      EXPECT_EQ(moment.EndType, "bad_ending");
      continue;
    }
    EXPECT_EQ(moment.Kind, MomentKind::kDead);
    EXPECT_EQ(moment.Cursor, "episode-end");
    MustRespond(player, "revive");
    // The revive does not replay the tail of the episode; the next Advance goes straight to the
    // ending that was held back.
    Moment end = MustAdvance(player);
    EXPECT_EQ(end.Kind, MomentKind::kEnd);
    EXPECT_EQ(end.EndType, "complete_run");
    EXPECT_EQ(end.Account.Spends, (std::vector<Spend>{{"revive", 8, "e", "episode-end"}}));
  }
}

// DC 1 cannot be missed with BOLD 10, so five choices give 5 x 2 = 10 XP, which earns a level and
// 3 points. Answering "Later" keeps the points and must also stop the question from coming back at
// the next moment.
TEST(RespondTest, LevelUpLaterKeepsPointsAndClearsTheReminder) {
  std::string steps = "[";
  for (int i = 0; i < 5; ++i) {
    steps += Cat(R"({"type":"choice","id":"c)", i,
                 R"(","options":[{"id":"go","mode":"brave","check":{"attr":"bold","dc":1}}]},)");
  }
  steps += R"({"type":"narrator","text":"x"}])";
  const std::string document =
      R"([{"episode_id":"a","seq":1,"gate":{"next":"b"},"steps":)" + steps +
      R"(},{"episode_id":"b","seq":2,"steps":[{"type":"pause","id":"p"}],"gate":{"end":"fin"}}])";
  Player player = MustPlayer(document);
  for (int i = 0; i < 5; ++i) {
    (void)MustAdvance(player);
    MustRespond(player, "go");
    (void)MustAdvance(player);
    MustRespond(player, "c");
  }
  EXPECT_EQ(MustAdvance(player).Kind, MomentKind::kLevelUp);
  MustRespond(player, "Later");
  Moment pause = MustAdvance(player);
  EXPECT_EQ(pause.Kind, MomentKind::kPause);
  // The answer to the level-up comes before the heading of episode "b", which is empty because
  // that episode has no title.
  EXPECT_EQ(Describe(pause.Lines),
            (std::vector<std::string>{"state: Kept 3 unspent attribute point(s)", "episode: "}));
  MustRespond(player, "");
  Moment end = MustAdvance(player);  // no second level-up moment
  EXPECT_EQ(end.Kind, MomentKind::kEnd);
  EXPECT_EQ(end.Account.UnspentAttributePoints, 3);
}

// Copies the player, feeds it a refused input and checks that nothing moved;
// then both copies must go on identically.
void ExpectRefusalChangesNothing(Player& player, std::string_view input) {
  // The copy has to be taken before the call, since Respond works on the caller's player in place.
  // The caller then plays on with that same player, so later moments also run on a state that has
  // been through refusals.
  const Player before = player;
  EXPECT_FALSE(player.Respond(input).has_value()) << input;
  EXPECT_TRUE(player == before) << "refused input changed the player: " << input;
}

// Plays one story that passes through seven kinds of moment and tries bad inputs at each before
// giving a good one. Five sure successes earn the level, and seven hopeless checks then bring on
// death.
TEST(RespondTest, RefusedInputsChangeNothing) {
  std::string easy;
  for (int i = 0; i < 5; ++i) {
    easy +=
        Cat(R"({"type":"choice","id":"e)", i,
            R"(","options":[{"id":"dare","mode":"brave","check":{"attr":"bold","dc":-100}}]},)");
  }
  std::string steps = SevenFailures("");
  // Position 1 is just after the opening bracket, so the easy choices come first; each ends in its
  // own comma and joins the list without further punctuation.
  steps.insert(1, easy);
  const std::string document = R"([{"episode_id":"a","seq":1,"gate":{"next":"b"},"steps":)" +
                               steps +
                               R"({"type":"pause","id":"p"},{"type":"minigame","id":"m"}]},
      {"episode_id":"b","seq":2,"steps":[]}])";
  Player player = MustPlayer(document);
  int moments = 0;
  std::set<MomentKind> seen;
  while (!player.Done()) {
    Moment moment = MustAdvance(player);
    ++moments;
    seen.insert(moment.Kind);
    switch (moment.Kind) {
      case MomentKind::kChoice:
        for (const char* bad : {"", "x y", "9", "nope"}) ExpectRefusalChangesNothing(player, bad);
        MustRespond(player, "dare");
        break;
      case MomentKind::kCheck:
        for (const char* bad : {"maybe", "reroll now"}) ExpectRefusalChangesNothing(player, bad);
        // A failed check is rerolled only when the moment number divides by 3: at moment 12 it is
        // rerolled, and the new result, moment 13, is accepted. Two numbers in a row never both
        // divide by 3, so no check gets as far as its guaranteed reroll and all seven failures
        // stand.
        MustRespond(player, moment.Check->Success ? "" : (moments % 3 == 0 ? "reroll" : "accept"));
        break;
      case MomentKind::kDead:
        for (const char* bad : {"", "continue", "revive me"})
          ExpectRefusalChangesNothing(player, bad);
        MustRespond(player, "revive");
        break;
      case MomentKind::kLevelUp:
        // The last input starts with a valid part and ends with a bad one, so it would show up an
        // assignment that was applied piece by piece.
        for (const char* bad : {"BOLD=99", "luck=1", "bold", "BOLD=1 SMART=x"}) {
          ExpectRefusalChangesNothing(player, bad);
        }
        MustRespond(player, "bold=1");
        break;
      case MomentKind::kPause:
      case MomentKind::kMinigame:
        ExpectRefusalChangesNothing(player, "what");
        MustRespond(player, "");
        break;
      // The final moment takes no answer at all, not even the empty one that continues a pause.
      case MomentKind::kEnd:
        ExpectRefusalChangesNothing(player, "");
        break;
      case MomentKind::kTrick:
      case MomentKind::kCg:
        MustRespond(player, "");
        break;
    }
    // Bounds the loop, so a story that stops moving forward fails the test instead of hanging it.
    ASSERT_LT(moments, 100);
  }
  // Without this check, a change to the story that skipped a kind of moment would quietly drop its
  // refused inputs from the test.
  EXPECT_EQ(seen, (std::set<MomentKind>{MomentKind::kPause, MomentKind::kMinigame,
                                        MomentKind::kChoice, MomentKind::kCheck, MomentKind::kDead,
                                        MomentKind::kLevelUp, MomentKind::kEnd}));
  EXPECT_EQ(player.Experience().Terminal.Status, "completed");
  // Spends are kept in the order they were made: the rerolls of the hopeless checks come first and
  // the revive last.
  EXPECT_EQ(player.Account().Spends.front().Reason, "reroll");
  EXPECT_EQ(player.Account().Spends.back().Reason, "revive");
}

}  // namespace
}  // namespace player

/*
 * Checks the terminal text character by character: a test builds a player::Moment by hand, renders
 * it into memory and compares the whole string, so a changed space or line break fails it.
 * Rendered sends a moment through Render into a StringWriter, while the tests concerned with the
 * prompt call RenderTurn or Prompt. Account supplies the player state whose numbers turn up in the
 * choice, check, level-up and end blocks. No engine runs, so a moment holds just the fields its
 * expected text draws on.
 */
#include "terminal/render.h"

#include <gtest/gtest.h>

#include <sstream>

namespace terminal {
namespace {

// The engine's moments, steps and players throughout.
using namespace player;

// Collects everything written in one string, in call order. Flush has nothing to do, because
// text() shows each write at once.
class StringWriter final : public TextWriter {
 public:
  void Write(std::string_view text) override { text_ += text; }
  void Flush() override {}
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// The keys are upper case, while ChoiceListsBraveDetails asks for "bold" and expects its 14, so
// the lookup has to ignore case. No balance is set here, and the expected account lines show it as
// ∞.
AccountSnapshot Account() {
  AccountSnapshot account;
  account.SAN = 85;
  account.SANMax = 100;
  account.XP = 4;
  account.Level = 1;
  account.Attributes = {{"BOLD", 14}, {"SMART", 10}, {"SWEET", 9}};
  return account;
}

std::string Rendered(const Moment& moment) {
  StringWriter out;
  Render(out, moment);
  return out.text();
}

TEST(RenderTest, LinesByKind) {
  Moment moment;
  moment.Kind = MomentKind::kPause;
  moment.EpisodeID = "ep:1";
  // The four values are the kind, the text, a URL and an episode id. The first heading prints its
  // own id, ep:2; the second has none and falls back to the moment's ep:1. A URL goes on an
  // indented line below the text. The brackets around stage, audio and state lines come from the
  // renderer, whereas the speaker and the arrow are already in the text.
  moment.Lines = {
      {LineKind::kEpisode, "The Gate", "", "ep:2"},
      {LineKind::kEpisode, "Untagged", "", ""},
      {LineKind::kNarrator, "It rains.", "", ""},
      {LineKind::kDialogue, "MIA: Hi", "", ""},
      {LineKind::kInnerThought, "INNER_THOUGHT: hm", "", ""},
      {LineKind::kMessage, "→ ANN: hello", "https://cdn/m.png", ""},
      {LineKind::kStage, "Background: street (fade)", "https://cdn/bg.png", ""},
      {LineKind::kAudio, "Music stopped", "", ""},
      {LineKind::kState, "Affection Mia +2", "", ""},
  };
  EXPECT_EQ(Rendered(moment),
            "\n=== ep:2 · The Gate ===\n"
            "\n=== ep:1 · Untagged ===\n"
            "It rains.\n"
            "MIA: Hi\n"
            "INNER_THOUGHT: hm\n"
            "→ ANN: hello\n"
            "  url: https://cdn/m.png\n"
            "[Background: street (fade)]\n"
            "  url: https://cdn/bg.png\n"
            "[Music stopped]\n"
            "[Affection Mia +2]\n"
            "\n[PAUSE]\n");
}

TEST(RenderTest, BlocksOfStepMoments) {
  struct Case {
    MomentKind kind;
    Step step;
    std::string want;
  };
  Step cg;
  cg.Content = "A lighthouse at dusk.";
  cg.URL = "https://cdn/cg.png";
  cg.StreamUID = "abc123";
  // With no content, URL or stream id the block shrinks to its heading; no empty line or bare
  // label may appear.
  Step bare_cg;
  Step trick;
  trick.TrickType = "swipe";
  trick.Prompt = "Swipe left to dodge";
  Step minigame;
  minigame.Name = "lockpick";
  minigame.Description = "Open the lock";
  minigame.GameURL = "https://games/lock";
  Step bare_minigame;
  bare_minigame.Name = "quiz";
  const Case cases[] = {
      {MomentKind::kCg, cg,
       "\n[CG]\nA lighthouse at dusk.\nurl: https://cdn/cg.png\nstream: abc123\n"},
      {MomentKind::kCg, bare_cg, "\n[CG]\n"},
      {MomentKind::kTrick, trick, "\n[TRICK · swipe]\nSwipe left to dodge\n"},
      {MomentKind::kMinigame, minigame,
       "\n[MINIGAME] lockpick\nOpen the lock\nurl: https://games/lock\n"},
      {MomentKind::kMinigame, bare_minigame, "\n[MINIGAME] quiz\n"},
  };
  for (const auto& test : cases) {
    Moment moment;
    moment.Kind = test.kind;
    moment.Step = std::make_shared<Step>(test.step);
    EXPECT_EQ(Rendered(moment), test.want) << MomentKindName(test.kind);
  }
}

TEST(RenderTest, ChoiceListsBraveDetails) {
  // The row number is the option's position and the bracketed text its id. Roll details need both
  // the exact mode and a check: of the last three options, one lacks the mode, one the check and
  // one both, so their rows end after the text.
  Step step;
  Option brave{"dash", "brave", "Run for it", Check{"bold", 12}, {}};
  // The account has no such attribute, so the row falls back to 10 (+0) while keeping the check's
  // spelling of the name. The DC of 12.5 is printed as 12.
  Option unknown_attr{"charm", "brave", "Smile", Check{"Charm", 12.5}, {}};
  Option safe{"wait", "safe", "Wait", std::nullopt, {}};
  Option braveish{"x", "Brave", "Not brave", Check{"bold", 12}, {}};  // mode must be exactly brave
  Option brave_without_check{"y", "brave", "No check", std::nullopt, {}};
  step.Options = {brave, unknown_attr, safe, braveish, brave_without_check};
  Moment moment;
  moment.Kind = MomentKind::kChoice;
  moment.Step = std::make_shared<Step>(step);
  moment.Account = Account();
  EXPECT_EQ(Rendered(moment),
            "\n[CHOICE]\n"
            "  1. [dash] Run for it · brave bold 14 (+2) · DC12\n"
            "  2. [charm] Smile · brave Charm 10 (+0) · DC12\n"
            "  3. [wait] Wait\n"
            "  4. [x] Not brave\n"
            "  5. [y] No check\n"
            "Choose by ID or number. Brave checks roll automatically.\n");
}

TEST(RenderTest, CheckResults) {
  struct Case {
    CheckResult check;
    std::int64_t moons_spent;
    std::string want;
  };
  // A check result reads: attribute, its value, the die, the modifier, the total, the DC, success,
  // the reroll number and whether it was guaranteed. In the second case 3 - 1 = 2 misses DC 12,
  // and only that failure brings the reroll offer. In the third, 20 + 0 = 20 is below DC 30 yet
  // SUCCESS is expected, so the verdict must come from the success field and not from comparing
  // the two numbers.
  const Case cases[] = {
      {{"bold", 14, 15, 2, 17, 12, true, 0, false},
       0,
       "\n[CHECK]\nd20(15) + bold(+2) = 17 vs DC12 → SUCCESS\n"
       "SAN 85/100 · XP 4 · LV1 · Moons spent 0 (balance ∞)\n"},
      {{"smart", 8, 3, -1, 2, 12, false, 2, false},
       4,
       "\n[CHECK · REROLL 2]\nd20(3) + smart(-1) = 2 vs DC12 → FAIL\n"
       "SAN 85/100 · XP 4 · LV1 · Moons spent 4 (balance ∞)\n"
       "Accept the failed branch, or reroll for 2 Moons. The fifth reroll is guaranteed.\n"},
      {{"bold", 10, 20, 0, 20, 30, true, 5, true},
       10,
       "\n[CHECK · REROLL 5 · GUARANTEED]\nd20(20) + bold(+0) = 20 vs DC30 → SUCCESS\n"
       "SAN 85/100 · XP 4 · LV1 · Moons spent 10 (balance ∞)\n"},
  };
  for (const auto& test : cases) {
    Moment moment;
    moment.Kind = MomentKind::kCheck;
    moment.Check = test.check;
    moment.Account = Account();
    moment.Account.MoonsSpent = test.moons_spent;
    EXPECT_EQ(Rendered(moment), test.want);
  }
}

TEST(RenderTest, DeadAndLevelUp) {
  Moment dead;
  dead.Kind = MomentKind::kDead;
  EXPECT_EQ(Rendered(dead),
            "\n[DEAD · SAN 0]\n"
            "Type revive to restore SAN in place for 8 Moons. Narrative and growth state stay "
            "intact.\n");

  // The old level comes from LevelFrom and the new one from the account, which gives LV1 → LV2.
  Moment level_up;
  level_up.Kind = MomentKind::kLevelUp;
  level_up.LevelFrom = 1;
  level_up.Account = Account();
  level_up.Account.Level = 2;
  level_up.Account.XP = 16;
  level_up.Account.UnspentAttributePoints = 3;
  EXPECT_EQ(Rendered(level_up),
            "\n[LEVEL UP] LV1 → LV2\n"
            "XP 16 · 3 unspent attribute point(s)\n"
            "  BOLD=14\n  SMART=10\n  SWEET=9\n"
            "Allocate with ATTR=N pairs (BOLD=2 SMART=1), or type later.\n");
}

TEST(RenderTest, EndBlocks) {
  Moment end;
  end.Kind = MomentKind::kEnd;
  end.EndType = "bad_ending";
  end.Account = Account();
  EXPECT_EQ(Rendered(end),
            "\n[END · BAD_ENDING]\n"
            "[ACCOUNT] SAN 85/100 · XP 4 · LV1 · unspent 0 · Moons spent 0 (balance ∞)\n");

  // The same moment is reused with a next episode and two spends, 2 + 8 = 10 Moons. The ledger
  // section appears now because Spends is no longer empty; the first expectation above has no such
  // heading.
  end.EndType = "continues";
  end.Next = "ep:2";
  end.Account.MoonsSpent = 10;
  end.Account.Spends = {{"reroll", 2, "ep:1", "0003_ch"}, {"revive", 8, "ep:1", "episode-end"}};
  EXPECT_EQ(Rendered(end),
            "\n[END · CONTINUES AT ep:2]\n"
            "[ACCOUNT] SAN 85/100 · XP 4 · LV1 · unspent 0 · Moons spent 10 (balance ∞)\n"
            "[SPEND LEDGER]\n"
            "  1. reroll · 2 Moons · ep:1 @ 0003_ch\n"
            "  2. revive · 8 Moons · ep:1 @ episode-end\n");

  StringWriter out;
  RenderTurn(out, end);
  EXPECT_EQ(out.text(), Rendered(end)) << "no prompt after the end";
}

TEST(RenderTest, Prompts) {
  struct Case {
    MomentKind kind;
    std::optional<bool> success;
    std::string want;
  };
  // An empty success leaves the moment without a check result, and the prompt is then the same as
  // for a passed roll. Only a failed roll offers the reroll.
  const Case cases[] = {
      {MomentKind::kDead, std::nullopt, "> revive: "},
      {MomentKind::kCheck, false, "> accept | reroll: "},
      {MomentKind::kCheck, true, "> press Enter to accept the roll: "},
      {MomentKind::kCheck, std::nullopt, "> press Enter to accept the roll: "},
      {MomentKind::kTrick, std::nullopt, "> perform the trick, then press Enter: "},
      {MomentKind::kChoice, std::nullopt, "> choice: "},
      {MomentKind::kLevelUp, std::nullopt, "> allocate | later: "},
      {MomentKind::kMinigame, std::nullopt, "> press Enter when complete, or type skip: "},
      {MomentKind::kPause, std::nullopt, "> press Enter to continue: "},
      {MomentKind::kCg, std::nullopt, "> press Enter to continue: "},
  };
  for (const auto& test : cases) {
    Moment moment;
    moment.Kind = test.kind;
    if (test.success) {
      moment.Check = CheckResult{};
      moment.Check->Success = *test.success;
    }
    EXPECT_EQ(Prompt(moment), test.want) << MomentKindName(test.kind);
  }
  Moment pause;
  pause.Kind = MomentKind::kPause;
  StringWriter out;
  // The prompt follows the block directly and ends without a line break, so the reader types on
  // the same line.
  RenderTurn(out, pause);
  EXPECT_EQ(out.text(), "\n[PAUSE]\n> press Enter to continue: ");
}

}  // namespace
}  // namespace terminal

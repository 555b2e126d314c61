/*
 * Checks how a full Moment is cut down to the VisibleMoment that may be shown, and how that is
 * written as JSON. The VisibleMomentTest cases fill a Moment by hand, pass it through
 * VisibleMomentOf, and compare both the resulting fields and the text that Json renders. The text
 * is matched with its indentation and member order, so a change to either breaks these tests even
 * when the data is right. CUIActionTest covers the separate member writer for a player's action
 * and its outcome.
 */
#include "player/visible.h"

#include <gtest/gtest.h>

namespace player {
namespace {

// Fills attributes and spends together, so a test can tell which of them VisibleMomentOf drops for
// a given kind. The two spends are identical on purpose, and their amounts add up to MoonsSpent: 2
// + 2 = 4.
AccountSnapshot Account() {
  AccountSnapshot account;
  account.SAN = 70;
  account.SANMax = 100;
  account.XP = 16;
  account.Level = 2;
  account.Attributes = {{"BOLD", 12}, {"SMART", 10}};
  account.UnspentAttributePoints = 3;
  account.MoonsSpent = 4;
  account.Spends = {{"reroll", 2, "ep:1", "0002_ch"}, {"reroll", 2, "ep:1", "0002_ch"}};
  return account;
}

// Returns the complete text, from the opening brace to the closing one with no newline after it,
// which lets tests compare it whole or check how it ends.
std::string Json(const VisibleMoment& moment) {
  json::Writer writer;
  WriteVisibleMoment(writer, moment);
  return writer.Take();
}

// Takes the step by value and moves it into the shared pointer, so the caller's step stays usable.
// Only kind and step are set; everything else in the result comes from a default Moment.
VisibleMoment VisibleStepMoment(MomentKind kind, Step step) {
  Moment moment;
  moment.Kind = kind;
  moment.Step = std::make_shared<Step>(std::move(step));
  return VisibleMomentOf(moment);
}

TEST(VisibleMomentTest, MomentWithoutLinesKeepsAnEmptyList) {
  Moment moment;
  moment.Kind = MomentKind::kPause;
  moment.EpisodeID = "ep:1";
  // Title has no counterpart in the expected text below, so the whole-text comparison fails if it
  // is ever written.
  moment.Title = "Never copied";
  moment.Cursor = "0001_pau";
  moment.Account = Account();
  // An empty step rather than a null one: it must add no members to the text.
  moment.Step = std::make_shared<Step>();
  const VisibleMoment visible = VisibleMomentOf(moment);
  EXPECT_TRUE(visible.Account.Attributes.empty());
  EXPECT_TRUE(visible.Account.Spends.empty());
  // An empty lines list is still written as [], while empty attributes, spends and options leave
  // no member at all.
  EXPECT_EQ(Json(visible),
            "{\n"
            "  \"kind\": \"pause\",\n"
            "  \"episode_id\": \"ep:1\",\n"
            "  \"cursor\": \"0001_pau\",\n"
            "  \"lines\": [],\n"
            "  \"account\": {\n"
            "    \"san\": 70,\n"
            "    \"san_max\": 100,\n"
            "    \"xp\": 16,\n"
            "    \"level\": 2,\n"
            "    \"unspent_attribute_points\": 3,\n"
            "    \"moons_spent\": 4\n"
            "  }\n"
            "}");
}

TEST(VisibleMomentTest, LinesNeverCarryTheirUrl) {
  Moment moment;
  moment.Kind = MomentKind::kPause;
  // The first line has an address and no episode id, the second the reverse, so each shows one
  // field filled and the other empty.
  moment.Lines = {{LineKind::kStage, "Background: street", "https://cdn/bg.png", ""},
                  {LineKind::kEpisode, "Title", "", "ep:1"}};
  const VisibleMoment visible = VisibleMomentOf(moment);
  ASSERT_EQ(visible.Lines.size(), 2u);
  // The address survives only as the final true; the empty string before it is the episode id.
  EXPECT_EQ(visible.Lines[0], (VisibleLine{"stage", "Background: street", "", true}));
  EXPECT_EQ(visible.Lines[1], (VisibleLine{"episode", "Title", "ep:1", false}));
  const std::string text = Json(visible);
  // "cdn" occurs nowhere in the input but in the address, so finding it would mean the address
  // leaked into the text.
  EXPECT_EQ(text.find("cdn"), std::string::npos);
  // The flag follows directly after text, which shows that an empty episode_id is left out.
  EXPECT_NE(text.find("\"kind\": \"stage\",\n      \"text\": \"Background: street\",\n"
                      "      \"preview_url_available\": true\n"),
            std::string::npos)
      << text;
}

TEST(VisibleMomentTest, ChoiceOptionsWithoutBranches) {
  Step step;
  // Three cases: no check, a check with a fractional difficulty, and a check on an option whose
  // mode differs from "brave" in case.
  step.Options = {
      Option{"wait", "safe", "Wait", std::nullopt, {}},
      Option{"dash", "brave", "Run", Check{"bold", 12.9}, {}},
      Option{"odd", "BRAVE", "Loud", Check{"bold", 12}, {}},
  };
  Moment moment;
  moment.Kind = MomentKind::kChoice;
  moment.Step = std::make_shared<Step>(step);
  moment.Account = Account();
  const VisibleMoment visible = VisibleMomentOf(moment);
  ASSERT_EQ(visible.Options.size(), 3u);
  // Without a check the attribute is empty and the difficulty 0.
  EXPECT_EQ(visible.Options[0], (VisibleOption{"wait", "safe", "Wait", "", 0}));
  // The difficulty 12.9 is truncated to 12; rounding would give 13.
  EXPECT_EQ(visible.Options[1], (VisibleOption{"dash", "brave", "Run", "bold", 12}));
  // The mode is compared exactly, so "BRAVE" keeps its spelling but loses its check, although the
  // step carries one.
  EXPECT_EQ(visible.Options[2], (VisibleOption{"odd", "BRAVE", "Loud", "", 0}));
  EXPECT_TRUE(visible.Account.Attributes.empty()) << "attributes only at a level-up";
  const std::string text = Json(visible);
  // The newline right after "Wait" has no comma before it, so neither check_attr nor check_dc
  // follows for an option without a check.
  EXPECT_NE(
      text.find("      \"id\": \"wait\",\n      \"mode\": \"safe\",\n      \"text\": \"Wait\"\n"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("\"check_attr\": \"bold\",\n      \"check_dc\": 12\n"), std::string::npos)
      << text;
}

TEST(VisibleMomentTest, CheckIsCopiedWhole) {
  Moment moment;
  moment.Kind = MomentKind::kCheck;
  // A failed check: roll 3 plus modifier 1 gives total 4, below the difficulty of 12. The values
  // are copied, so they have to agree here already.
  moment.Check = CheckResult{"bold", 12, 3, 1, 4, 12, false, 0, false};
  const VisibleMoment visible = VisibleMomentOf(moment);
  ASSERT_TRUE(visible.Check);
  EXPECT_EQ(*visible.Check, (VisibleCheck{"bold", 12, 3, 1, 4, 12, false, 0, false}));
  // Zero and false are written out inside a check, as reroll and guaranteed show; they are not
  // treated as empty.
  EXPECT_NE(Json(visible).find("  \"check\": {\n"
                               "    \"attr\": \"bold\",\n"
                               "    \"attr_value\": 12,\n"
                               "    \"roll\": 3,\n"
                               "    \"modifier\": 1,\n"
                               "    \"total\": 4,\n"
                               "    \"dc\": 12,\n"
                               "    \"success\": false,\n"
                               "    \"reroll\": 0,\n"
                               "    \"guaranteed\": false\n"
                               "  },\n"),
            std::string::npos)
      << Json(visible);
}

// The same account goes through two kinds: a level-up shows attributes without spends, an end
// shows spends without attributes.
TEST(VisibleMomentTest, AccountDetailsOnlyWhereShown) {
  Moment level_up;
  level_up.Kind = MomentKind::kLevelUp;
  level_up.LevelFrom = 1;
  level_up.Account = Account();
  const VisibleMoment shown = VisibleMomentOf(level_up);
  EXPECT_EQ(shown.Account.Attributes,
            (std::map<std::string, std::int64_t>{{"BOLD", 12}, {"SMART", 10}}));
  EXPECT_TRUE(shown.Account.Spends.empty());
  EXPECT_EQ(shown.LevelFrom, 1);

  Moment end;
  end.Kind = MomentKind::kEnd;
  end.EndType = "continues";
  end.Next = "ep:9";
  end.Account = Account();
  const VisibleMoment ended = VisibleMomentOf(end);
  EXPECT_TRUE(ended.Account.Attributes.empty());
  // Identical spends stay separate entries; merging them would lose a payment from the list.
  ASSERT_EQ(ended.Account.Spends.size(), 2u);
  EXPECT_EQ(ended.Account.Spends[1], (VisibleSpend{"reroll", 2, "ep:1", "0002_ch"}));
  const std::string text = Json(ended);
  EXPECT_NE(text.find("    \"spends\": [\n      {\n        \"reason\": \"reroll\",\n"
                      "        \"amount\": 2,\n        \"episode_id\": \"ep:1\",\n"
                      "        \"cursor\": \"0002_ch\"\n      },\n"),
            std::string::npos)
      << text;
  // end_type and next come after the account and close the object, in that order.
  EXPECT_TRUE(text.ends_with("  },\n  \"end_type\": \"continues\",\n  \"next\": \"ep:9\"\n}"))
      << text;
}

TEST(VisibleMomentTest, MediaAddressesBecomeFlags) {
  Step cg;
  cg.Content = "A lighthouse";
  cg.URL = "https://cdn/cg.png";
  const VisibleMoment cg_visible = VisibleStepMoment(MomentKind::kCg, cg);
  EXPECT_EQ(cg_visible.CGContent, "A lighthouse");
  // The step's URL turns on the preview flag alone; the stream flag is independent of it.
  EXPECT_TRUE(cg_visible.CGPreviewAvailable);
  EXPECT_FALSE(cg_visible.CGStreamAvailable);
  const std::string text = Json(cg_visible);
  EXPECT_NE(text.find("\"cg_content\": \"A lighthouse\",\n  \"cg_preview_available\": true\n}"),
            std::string::npos)
      << text;
  // A false flag is omitted from the text, not written as false.
  EXPECT_EQ(text.find("cg_stream_available"), std::string::npos);

  Step game;
  game.Name = "lockpick";
  game.Description = "Open it";
  // A minigame's address is in GameURL, not URL, and it sets the minigame's own preview flag.
  game.GameURL = "https://games/lock";
  const VisibleMoment game_visible = VisibleStepMoment(MomentKind::kMinigame, game);
  EXPECT_EQ(game_visible.MinigameName, "lockpick");
  EXPECT_EQ(game_visible.MinigameDescription, "Open it");
  EXPECT_TRUE(game_visible.MinigamePreviewAvailable);
  EXPECT_EQ(Json(game_visible).find("games/lock"), std::string::npos);

  Step trick;
  trick.TrickType = "swipe";
  trick.Prompt = "Swipe";
  trick.URL = "https://never";  // not a field a trick shows
  const VisibleMoment trick_visible = VisibleStepMoment(MomentKind::kTrick, trick);
  EXPECT_EQ(trick_visible.TrickType, "swipe");
  EXPECT_EQ(trick_visible.TrickPrompt, "Swipe");
  // The moment's kind decides which flags are considered, so a filled URL on a trick changes
  // nothing.
  EXPECT_FALSE(trick_visible.CGPreviewAvailable);
}

TEST(CUIActionTest, MembersLeaveOutEmptyFields) {
  // WriteActionMembers writes members without braces, so the caller has to open and close the
  // object around it.
  const auto members = [](const CUIAction& action) {
    json::Writer writer;
    writer.BeginObject();
    WriteActionMembers(writer, action);
    writer.EndObject();
    return writer.Take();
  };
  // input and accepted are written even when accepted is false; error appears only when not empty
  // and stopped only when true.
  EXPECT_EQ(members({"1", true, "", false}), "{\n  \"input\": \"1\",\n  \"accepted\": true\n}");
  // Quotes inside the error text must come out escaped, or the JSON would end the string early.
  EXPECT_EQ(members({"zz", false, "option \"zz\" is not visible here", false}),
            "{\n  \"input\": \"zz\",\n  \"accepted\": false,\n"
            "  \"error\": \"option \\\"zz\\\" is not visible here\"\n}");
  EXPECT_EQ(members({"QUIT", true, "", true}),
            "{\n  \"input\": \"QUIT\",\n  \"accepted\": true,\n  \"stopped\": true\n}");
}

}  // namespace
}  // namespace player

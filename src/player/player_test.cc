// The walk: moments, the step stack, and episode exits.
#include "player/player.h"

#include <gtest/gtest.h>

#include "player/player_testing.h"
#include "support/strings.h"

namespace player {
namespace {

using testing::Describe;
using testing::ErrorOf;
using testing::MustAdvance;
using testing::MustBundle;
using testing::MustPlayer;
using testing::MustRespond;
using testing::OneEpisode;

// Builds small stories from JSON text, plays them through Player and compares the moments, lines,
// error texts and experience snapshots that come back. A test makes a player, then alternates
// Advance with one Respond per moment, because a pending moment makes the next Advance fail. The
// PlayerTest cases cover walking the steps: nesting, waiting, decoding and the names found before
// play. The ExitTest cases cover what happens once the steps run out: endings, gates, crossings
// and the level-up moment. Lines are checked either as described text or as bare narrator text,
// the latter where headings and state lines don't matter.
std::vector<std::string> Narration(const Moment& moment) {
  std::vector<std::string> texts;
  for (const Line& line : moment.Lines) {
    if (line.Kind == LineKind::kNarrator) texts.push_back(line.Text);
  }
  return texts;
}

// Text is pasted in without escaping, so it must hold no quote, backslash or control character.
// N("one") gives {"type":"narrator","text":"one"}, ready to be joined into a steps list.
std::string N(std::string_view text) {
  return std::string(R"({"type":"narrator","text":")") + std::string(text) + "\"}";
}

// With no steps, enterEpisode pushes no frame but still queues the heading, so the first Advance
// finds nothing to walk and goes straight to the episode's exit. The story isn't done until that
// Advance, even though there was nothing to play.
TEST(PlayerTest, EmptyEpisodeEndsAtOnceWithItsHeading) {
  Player player = MustPlayer(R"({"episode_id":"ep:1","title":"Only","steps":[]})");
  EXPECT_FALSE(player.Done());
  Moment moment = MustAdvance(player);
  EXPECT_EQ(moment.Kind, MomentKind::kEnd);
  EXPECT_EQ(moment.EndType, "complete");
  EXPECT_EQ(moment.Cursor, "");
  EXPECT_EQ(moment.EpisodeID, "ep:1");
  EXPECT_EQ(moment.Title, "Only");
  ASSERT_EQ(moment.Lines.size(), 1u);
  EXPECT_EQ(moment.Lines[0], (Line{LineKind::kEpisode, "Only", "", "ep:1"}));
  EXPECT_TRUE(player.Done());
  // The end moment is marked pending like the others, but advanceInto tests done_ first, so the
  // error names the ended story and not a moment waiting for input.
  EXPECT_EQ(ErrorOf(player.Advance()), "story has ended");
  EXPECT_EQ(ErrorOf(player.Respond("")), "story has ended");
  const ExperienceSnapshot experience = player.Experience();
  EXPECT_EQ(experience.Terminal, (TerminalExperience{"completed", "ep:1", "complete", ""}));
  EXPECT_EQ(experience.VisitedEpisodeIDs, (std::vector<std::string>{"ep:1"}));
}

// Groups and branches are pushed as frames on the step stack, and the outer list resumes where it
// stood once the inner one runs out. An empty list pushes no frame at all, so "[]" and an empty
// "then" simply play nothing.
TEST(PlayerTest, GroupsAndBranchesPlayInPlace) {
  // Flag x is unset up to the mark signal. So i1 takes its null else and plays nothing, i2 plays
  // "five" from an else that is a bare object, and i3 plays "six" and "seven" without having a
  // "then". In i4 both sides of the || are false, then y and q are unset too, which leads two else
  // levels down to "eight". The signal then sets x, and i5 takes its "then" for "nine".
  const std::string steps =
      "[" + N("one") + ", [" + N("two") + "," + N("three") + "], [], [[" + N("four") + "]]," +
      R"({"type":"if","id":"i1","condition":{"type":"flag","name":"x"},"then":[)" + N("never") +
      R"(],"else":null},)" +
      R"({"type":"if","id":"i2","condition":{"type":"flag","name":"x"},"then":[],"else":)" +
      N("five") + "}," +
      R"({"type":"if","id":"i3","condition":{"type":"flag","name":"x"},"else":[)" + N("six") + "," +
      N("seven") + "]}," +
      R"({"type":"if","id":"i4","condition":{"type":"compound","op":"||","left":{"type":"flag","name":"x"},"right":{"type":"choice","option":"z","result":"any"}},"then":[)" +
      N("never") +
      R"(],"else":{"type":"if","condition":{"type":"flag","name":"y"},"else":{"type":"if","condition":{"type":"flag","name":"q"},"then":[],"else":[)" +
      N("eight") + "]}}}," + R"({"type":"signal","kind":"mark","event":"x"},)" +
      R"({"type":"if","id":"i5","condition":{"type":"flag","name":"x"},"then":[)" + N("nine") +
      R"(]}, {"type":"pause","id":"0009_pau"}, )" + N("ten") + "]";
  Player player = MustPlayer(OneEpisode(steps));
  Moment moment = MustAdvance(player);
  EXPECT_EQ(moment.Kind, MomentKind::kPause);
  EXPECT_EQ(moment.Cursor, "0009_pau");
  ASSERT_NE(moment.Step, nullptr);
  EXPECT_EQ(moment.Step->ID, "0009_pau");
  EXPECT_EQ(Narration(moment), (std::vector<std::string>{"one", "two", "three", "four", "five",
                                                         "six", "seven", "eight", "nine"}));
  // A refused Advance takes no step: the pause stays pending and "ten" is still ahead for the
  // Advance that follows the response.
  EXPECT_EQ(ErrorOf(player.Advance()), "current pause is waiting for input");
  MustRespond(player, "");
  Moment end = MustAdvance(player);
  EXPECT_EQ(end.Kind, MomentKind::kEnd);
  // No heading here: lines are moved out with the moment that shows them, and the episode's
  // heading already went out with the pause.
  EXPECT_EQ(Describe(end.Lines), (std::vector<std::string>{"narrator: ten"}));
}

// One step of each waiting kind, in document order, with no lines between them. Each Advance must
// stop at exactly the next step, with that step's id as the cursor and the decoded step attached
// to the moment.
TEST(PlayerTest, InteractiveStepsMakeTheirMoments) {
  const std::string steps = R"([
      {"type":"cg_show","id":"c1","content":"A view","url":"u","streamUid":"s1"},
      {"type":"trick","id":"t1","trick_type":"swipe","prompt":"Swipe!"},
      {"type":"minigame","id":"m1","name":"darts","description":"Throw","game_url":"g"},
      {"type":"choice","id":"ch1","options":[{"id":"a","mode":"safe","text":"A"}]},
      {"type":"pause","id":"p1"}])";
  Player player = MustPlayer(OneEpisode(steps));
  struct Want {
    MomentKind kind;
    std::string cursor;
    std::string kind_name;
  };
  for (const Want& want : {Want{MomentKind::kCg, "c1", "cg"},
                           {MomentKind::kTrick, "t1", "trick"},
                           {MomentKind::kMinigame, "m1", "minigame"},
                           {MomentKind::kChoice, "ch1", "choice"},
                           {MomentKind::kPause, "p1", "pause"}}) {
    Moment moment = MustAdvance(player);
    EXPECT_EQ(moment.Kind, want.kind);
    EXPECT_EQ(MomentKindName(moment.Kind), want.kind_name);
    EXPECT_EQ(moment.Cursor, want.cursor);
    ASSERT_NE(moment.Step, nullptr);
    if (want.kind == MomentKind::kCg) {
      EXPECT_EQ(moment.Step->Content, "A view");
      EXPECT_EQ(moment.Step->StreamUID, "s1");
    }
    if (want.kind == MomentKind::kChoice) {
      // The refusal comes before the choice is answered, and the answer below must still be
      // accepted afterwards.
      EXPECT_EQ(ErrorOf(player.Advance()), "current choice is waiting for input");
      ASSERT_EQ(moment.Step->Options.size(), 1u);
      // The option is picked by its id. It is a safe option without a check, so the next Advance
      // goes on to the pause and no check moment comes between.
      MustRespond(player, "a");
    } else {
      MustRespond(player, "");
    }
  }
  EXPECT_EQ(MustAdvance(player).Kind, MomentKind::kEnd);
}

// A step that can't be decoded keeps its error in its record, and walkStep returns it only when
// play reaches that step. Creating the player and playing up to the pause must therefore succeed
// for each case.
TEST(PlayerTest, StepsFailOnlyWhenPlayed) {
  struct Case {
    std::string bad_step;
    std::string want;
  };
  // The prefix tells which stage failed. "decode step" means the step itself has the wrong shape,
  // with the path running from the outer member to the inner one, as in options[0], check, dc.
  // "evaluate if step" means the step decoded but takeIf couldn't evaluate its condition. A
  // missing condition and a null one give different errors: the first has no value to decode, the
  // second decodes to an empty type.
  const Case cases[] = {
      {"7", "decode step: expected object, got number"},
      {R"("narrator")", "decode step: expected object, got string"},
      {R"({"type":3})", "decode step: type: expected string, got number"},
      {R"({"type":"narrator","text":["x"]})", "decode step: text: expected string, got array"},
      {R"({"type":"affection","delta":"2"})", "decode step: delta: expected number, got string"},
      {R"({"type":"affection","delta":-1e400})",
       "decode step: delta: number -1e400 is out of range"},
      {R"({"type":"choice","options":[{"id":"a","check":{"attr":"bold","dc":1e999}}]})",
       "decode step: options[0]: check: dc: number 1e999 is out of range"},
      {R"({"type":"choice","options":[{"id":"a","check":{"attr":"bold","dc":"hard"}}]})",
       "decode step: options[0]: check: dc: expected number, got string"},
      {R"({"type":"choice","options":{}})", "decode step: options: expected array, got object"},
      {R"({"type":"choice","options":[1]})",
       "decode step: options[0]: expected object, got number"},
      {R"({"type":"phone_show","messages":[{"text":1}]})",
       "decode step: messages[0]: text: expected string, got number"},
      {R"({"type":"if","id":"x","then":{}})", "decode step: then: expected array, got object"},
      {R"({"type":"if","id":"0001_ctrl"})",
       "evaluate if step \"0001_ctrl\": decode condition: no value"},
      {R"({"type":"if","id":"0001_ctrl","condition":null})",
       "evaluate if step \"0001_ctrl\": unknown condition type \"\""},
      // Discovery reads keys exactly, so "KIND" hides luck from it; the evaluator folds keys.
      {R"({"type":"if","id":"i","condition":{"type":"comparison","op":"<","left":{"KIND":"value","name":"luck"},"right":{"kind":"literal","value":1}}})",
       "evaluate if step \"i\": unknown account value \"luck\"; provide --attr LUCK=N"},
  };
  for (const Case& c : cases) {
    // The bad step sits after a pause: the story starts and the first moment comes.
    const auto bundle = MustBundle(OneEpisode(R"([{"type":"pause","id":"p"},)" + c.bad_step + "]"));
    // A second player over the same bundle finds the step decoded already,
    // and fails in the same place with the same error.
    for (int run = 1; run <= 2; ++run) {
      auto player = NewWithConfig(bundle, "", Config{});
      ASSERT_TRUE(player.has_value()) << c.bad_step;
      EXPECT_EQ(MustAdvance(*player).Kind, MomentKind::kPause) << c.bad_step << " run " << run;
      MustRespond(*player, "");
      // The bad step must not be reported by the first Advance, which stops at the pause, but by
      // the second, the one that walks onto it.
      EXPECT_EQ(ErrorOf(player->Advance()), c.want) << c.bad_step << " run " << run;
    }
  }
}

// Decoding ahead of play must change neither the order of the lines nor the moment at which an
// error shows.
TEST(PlayerTest, LongListsPlayInOrderAndFailOnlyWhereTheBadStepStands) {
  // Long lists are decoded a run of steps at a time as play reaches them:
  // 150 narrations, a pause, then a bad step 40 steps on.
  std::string steps = "[";
  // The heading comes first because enterEpisode queues it before any step is walked. With the 150
  // narrations, the pause moment must hold 151 lines.
  std::vector<std::string> want = {"episode: T"};
  for (int i = 0; i < 150; ++i) {
    steps += support::Cat(R"({"type":"narrator","text":"line )", i, R"("},)");
    want.push_back(support::Cat("narrator: line ", i));
  }
  steps += R"({"type":"pause","id":"p"},)";
  // These steps play through without waiting, so one Advance after the pause crosses all 40 and
  // stops at the bad narrator.
  for (int i = 0; i < 40; ++i) steps += R"({"type":"music_stop"},)";
  steps += R"({"type":"narrator","text":7}])";
  const auto bundle = MustBundle(OneEpisode(steps));
  for (int run = 1; run <= 2; ++run) {
    auto player = NewWithConfig(bundle, "", Config{});
    ASSERT_TRUE(player.has_value());
    const Moment pause = MustAdvance(*player);
    EXPECT_EQ(pause.Kind, MomentKind::kPause) << "run " << run;
    EXPECT_EQ(Describe(pause.Lines), want) << "run " << run;
    MustRespond(*player, "");
    EXPECT_EQ(ErrorOf(player->Advance()), "decode step: text: expected string, got number")
        << "run " << run;
  }
}

// The pause is what ends each Advance here. Without it the gate would lead round and round inside
// one call until the walk's limits stopped it with an error.
TEST(PlayerTest, StepsAndConditionsReachedAgainSeeTheStateOfTheirVisit) {
  // The episode leads back to itself: at the second visit its if step, now
  // decoded already, must still read the flag that the first visit set.
  Player player = MustPlayer(OneEpisode(
      R"([{"type":"if","id":"i","condition":{"type":"flag","name":"f"},)"
      R"("then":[{"type":"narrator","text":"set"}],"else":{"type":"narrator","text":"unset"}},)"
      R"({"type":"signal","kind":"mark","event":"f"},{"type":"pause","id":"p"}])",
      R"(,"gate":{"next":"e"})"));
  EXPECT_EQ(Describe(MustAdvance(player).Lines),
            (std::vector<std::string>{"episode: T", "narrator: unset"}));
  // The pause is the last step, so the next Advance finds the list used up, follows the gate back
  // to the same episode and stops at the same pause. Entering an episode clears the choices and
  // the last check but not the flags, which is why the if step now holds.
  MustRespond(player, "");
  EXPECT_EQ(Describe(MustAdvance(player).Lines),
            (std::vector<std::string>{"episode: T", "narrator: set"}));
}

// Discovery reads the whole bundle before the first step plays and sorts names into integer
// variables and account attributes. A name that it finds as neither makes a comparison fail, as
// the luck case above shows.
TEST(PlayerTest, DiscoveryMakesIntegerNamesAndAttributes) {
  // courage is only read: an integer variable at 0.
  const std::string reads_courage =
      R"({"type":"if","id":"i","condition":{"type":"comparison","op":"==","left":{"kind":"value","name":"courage"},"right":{"kind":"literal","value":0}},"then":[)" +
      N("zero") + "]}";
  {
    // The integer starts at 0, so 0 == 0 holds and "zero" plays. The attribute table must not gain
    // an entry from a name that is merely compared.
    Player player = MustPlayer(OneEpisode("[" + reads_courage + "]"));
    EXPECT_EQ(Narration(MustAdvance(player)), (std::vector<std::string>{"zero"}));
    EXPECT_EQ(player.Account().Attributes.count("COURAGE"), 0u);
  }
  // With a brave check on courage it is an attribute at 10 instead.
  {
    // The check stands after the if step that reads courage, yet it decides the kind of the name,
    // since discovery runs ahead of play. "Courage" and "courage" count as one name, stored as
    // COURAGE.
    const std::string steps =
        "[" + reads_courage +
        R"(, {"type":"choice","id":"c","options":[{"id":"a","mode":"brave","check":{"attr":"Courage","dc":5}}]}])";
    Player player = MustPlayer(OneEpisode(steps));
    EXPECT_EQ(player.Account().Attributes.at("COURAGE"), 10);
    // As an attribute, courage is 10, so 10 == 0 is false and the branch plays nothing before the
    // choice.
    EXPECT_EQ(Narration(MustAdvance(player)), std::vector<std::string>{});
  }
  // Names in a gate and in an int signal count too; an undecodable raw step is skipped.
  {
    // The bare number 17 must not keep discovery from finishing, so the player is still created.
    // It fails only in play, before the gate is ever looked at.
    const std::string document =
        R"({"episode_id":"e","steps":[17, {"type":"signal","kind":"int","name":"gold","op":"+","value":1}],
        "gate":{"if":{"type":"comparison","op":">","left":{"kind":"value","name":"favor"},"right":{"kind":"value","name":"gold"}},"end":"rich"}})";
    Player player = MustPlayer(document);
    EXPECT_EQ(ErrorOf(player.Advance()), "decode step: expected object, got number");
  }
  {
    // The signal raises gold from 0 to 1, and favor, found only in the gate, reads as 0. So 0 < 1
    // holds and the gate ends the story as "rich".
    const std::string document =
        R"({"episode_id":"e","steps":[{"type":"signal","kind":"int","name":"gold","op":"+","value":1}],
        "gate":{"if":{"type":"comparison","op":"<","left":{"kind":"value","name":"favor"},"right":{"kind":"value","name":"gold"}},"end":"rich"}})";
    Player player = MustPlayer(document);
    Moment end = MustAdvance(player);
    EXPECT_EQ(end.EndType, "rich");
  }
}

TEST(PlayerTest, NewWithConfigChecks) {
  // The episode with the lower seq stands second in the document, so that picking the start by
  // position would be noticed below.
  auto bundle = MustBundle(R"([{"episode_id":"b","seq":2},{"episode_id":"a","seq":1}])");
  EXPECT_EQ(ErrorOf(NewWithConfig(bundle, "zz", Config{})), "start episode \"zz\" not found");
  Config config;
  config.StopAfterEpisodeID = "nope";
  EXPECT_EQ(ErrorOf(NewWithConfig(bundle, "", config)),
            "stop-after episode \"nope\" is not in the bundle");
  EXPECT_EQ(ErrorOf(NewWithConfig(nullptr, "", Config{})), "bundle is nil");
  auto player = NewWithConfig(bundle, "", Config{});
  ASSERT_TRUE(player);
  // The start episode counts as visited as soon as the player is created, before any Advance.
  EXPECT_EQ(player->Experience().VisitedEpisodeIDs, (std::vector<std::string>{"a"}));
  EXPECT_EQ(ErrorOf(player->Respond("x")), "nothing is waiting for input");
}

// Plays a story with a fixed response for every moment and returns the
// end moment.
Moment PlayToEnd(Player& player, std::string_view response = "") {
  // The bound keeps a story that loops through its gates from hanging the test; 100 moments are
  // far more than the stories here need.
  for (int guard = 0; guard < 100; ++guard) {
    Moment moment = MustAdvance(player);
    if (moment.Kind == MomentKind::kEnd || player.Done()) return moment;
    MustRespond(player, response);
  }
  // ADD_FAILURE records the failure without leaving the function, so a default moment is returned
  // and the caller goes on to its own checks.
  ADD_FAILURE() << "story did not end";
  return Moment{};
}

// The bundle holds only episode "a", which marks the flag "set" and exits; x and y stay unset. A
// route to another episode can therefore show up only as a missing target.
TEST(ExitTest, EndingsAndGates) {
  struct Case {
    std::string name;
    std::string episode_rest;  // members after "steps"
    std::string want_status;
    std::string want_end_type;
    std::string want_next;
  };
  // The first route whose condition holds decides, and the rest of the chain is ignored. In the
  // "second" case x is false, so its "next" to the absent "b" does no harm, and "set" holds, so
  // that route's end is taken. When no route holds and there is no else, the result is the same as
  // having no gate: "complete".
  const Case cases[] = {
      {"ending wins over gate", R"(,"ending":{"type":"good_end"},"gate":{"next":"b"})", "completed",
       "good_end", ""},
      {"no ending, no gate", "", "completed", "complete", ""},
      {"null gate", R"(,"gate":null)", "completed", "complete", ""},
      {"empty end type", R"(,"ending":{"type":""})", "completed", "complete", ""},
      {"false if without else", R"(,"gate":{"if":{"type":"flag","name":"x"},"next":"b"})",
       "completed", "complete", ""},
      {"chain takes first holding route",
       R"(,"gate":{"if":{"type":"flag","name":"x"},"next":"b","else":{"if":{"type":"flag","name":"set"},"end":"second","else":{"end":"default"}}})",
       "completed", "second", ""},
      {"chain falls to default",
       R"(,"gate":{"if":{"type":"flag","name":"x"},"next":"b","else":{"if":{"type":"flag","name":"y"},"end":"second","else":{"end":"default"}}})",
       "completed", "default", ""},
      {"missing target", R"(,"gate":{"next":"ep:2"})", "missing_target", "continues", "ep:2"},
      {"bad ending", R"(,"gate":{"end":"bad_ending"})", "completed", "bad_ending", ""},
  };
  for (const Case& c : cases) {
    Player player =
        MustPlayer(R"({"episode_id":"a","steps":[{"type":"signal","kind":"mark","event":"set"}])" +
                   c.episode_rest + "}");
    Moment end = PlayToEnd(player);
    const std::string want_moment_end =
        c.want_status == "missing_target" ? "continues" : c.want_end_type;
    EXPECT_EQ(end.Kind, MomentKind::kEnd) << c.name;
    EXPECT_EQ(end.EndType, want_moment_end) << c.name;
    EXPECT_EQ(end.Next, c.want_next) << c.name;
    EXPECT_EQ(player.Experience().Terminal,
              (TerminalExperience{c.want_status, "a", c.want_end_type, c.want_next}))
        << c.name;
  }
}

// A gate is read link by link, so an error in a later link shows only if play gets there. In the
// last case x is unset, the walk moves to the else, and only then does its numeric "end" fail to
// decode. A null "if" is evaluated and refused, unlike a null gate, which counts as no gate.
TEST(ExitTest, GateErrors) {
  struct Case {
    std::string gate;
    std::string want;
  };
  const Case cases[] = {
      {"5", "decode gate: expected object, got number"},
      {R"({"next":3})", "decode gate: next: expected string, got number"},
      {R"({"if":null,"next":"b"})", "evaluate gate: unknown condition type \"\""},
      {R"({"if":{"type":"nope"}})", "evaluate gate: unknown condition type \"nope\""},
      {R"({"if":{"type":"flag","name":"x"},"else":{"end":4}})",
       "decode gate: end: expected string, got number"},
  };
  for (const Case& c : cases) {
    Player player = MustPlayer(R"({"episode_id":"a","gate":)" + c.gate + "}");
    auto moment = player.Advance();
    EXPECT_EQ(ErrorOf(moment), c.want) << c.gate;
    // A failed exit neither ends the story nor leaves a moment pending. The next Advance is thus
    // let through, finds no steps left and tries the same exit again.
    EXPECT_FALSE(player.Done());
    // The exit stays unresolved: the next try fails the same way.
    EXPECT_EQ(ErrorOf(player.Advance()), c.want) << c.gate;
  }
}

// Each link's flag is unset, so all 900 conditions are evaluated before the final end is reached.
// That costs some 1,800 gate and condition objects, far below the walk's limit of 1,000,000.
TEST(ExitTest, DeepElseChainResolvesWithoutRecursion) {
  std::string gate;
  constexpr int kLinks = 900;  // close to the JSON reader's depth limit
  for (int i = 0; i < kLinks; ++i) gate += R"({"if":{"type":"flag","name":"never"},"else":)";
  gate += R"({"end":"deep"})";
  for (int i = 0; i < kLinks; ++i) gate += "}";
  Player player = MustPlayer(R"({"episode_id":"a","gate":)" + gate + "}");
  EXPECT_EQ(MustAdvance(player).EndType, "deep");
}

// Flags and affection outlive the crossing, while the choices that conditions read are cleared on
// entering an episode. Each if step in "b" probes one of these.
TEST(ExitTest, CrossingEpisodesKeepsStateAndOrdersLines) {
  const std::string document = R"([
    {"episode_id":"a","title":"A","seq":1,"steps":[
      {"type":"choice","id":"c","options":[{"id":"pick","mode":"safe","text":"Pick"}]},
      {"type":"signal","kind":"mark","event":"seen"},
      {"type":"affection","character":"Mia","delta":1},
      {"type":"narrator","text":"tail of a"}],
     "gate":{"next":"b"}},
    {"episode_id":"b","title":"B","seq":2,"steps":[
      {"type":"if","id":"i1","condition":{"type":"choice","option":"pick","result":"any"},"then":[{"type":"narrator","text":"choice leaked"}]},
      {"type":"if","id":"i2","condition":{"type":"flag","name":"seen"},"then":[{"type":"narrator","text":"flag kept"}]},
      {"type":"if","id":"i3","condition":{"type":"comparison","op":"==","left":{"kind":"affection","char":"mia"},"right":{"kind":"literal","value":1}},"then":[{"type":"narrator","text":"affection kept"}]},
      {"type":"pause","id":"p"}]}])";
  Player player = MustPlayer(document);
  Moment choice = MustAdvance(player);
  EXPECT_EQ(choice.Kind, MomentKind::kChoice);
  // The response's state line is queued, not shown at once, and so becomes the first line of the
  // next moment.
  MustRespond(player, "pick");
  Moment pause = MustAdvance(player);
  EXPECT_EQ(pause.Kind, MomentKind::kPause);
  EXPECT_EQ(pause.EpisodeID, "b");
  EXPECT_EQ(
      Describe(pause.Lines),
      (std::vector<std::string>{"state: Safe choice \u00b7 XP +1 \u2192 1 \u00b7 LV1",
                                "state: Affection Mia +1", "narrator: tail of a", "episode: B",
                                "narrator: flag kept", "narrator: affection kept"}));
  // The heading carries the id of its own episode, so a moment that spans two episodes shows where
  // the second begins.
  EXPECT_EQ(pause.Lines[3].EpisodeID, "b");
  const ExperienceSnapshot experience = player.Experience();
  EXPECT_EQ(experience.VisitedEpisodeIDs, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(experience.Transitions, (std::vector<EpisodeTransition>{{"a", "b"}}));
  // The choice is gone for conditions in "b" but stays in the experience, which is filled from the
  // history and not from the cleared choices.
  EXPECT_EQ(experience.Choices, (std::vector<ChoiceRecord>{{"a", "pick", "selected"}}));
}

// Stopping still resolves the gate, so the end moment can name "b" as the next episode. But "b" is
// not entered, and the experience must show no transition. The status differs from a missing
// target because "b" is in the bundle.
TEST(ExitTest, StopAfterTheStartEpisode) {
  auto bundle =
      MustBundle(R"([{"episode_id":"a","seq":1,"gate":{"next":"b"}},{"episode_id":"b","seq":2}])");
  Config config;
  config.StopAfterEpisodeID = "a";
  auto player = NewWithConfig(bundle, "", config);
  ASSERT_TRUE(player);
  Moment end = MustAdvance(*player);
  EXPECT_EQ(end.Kind, MomentKind::kEnd);
  EXPECT_EQ(end.EndType, "slice_completed");
  EXPECT_EQ(end.Next, "b");
  const ExperienceSnapshot experience = player->Experience();
  EXPECT_EQ(experience.Terminal, (TerminalExperience{"slice_completed", "a", "", "b"}));
  EXPECT_TRUE(experience.Transitions.empty());
}

TEST(ExitTest, LevelUpShowsAtEpisodeEndBeforeTheNextHeading) {
  // Five natural successes (DC far below any roll) give 15 XP: level 2.
  std::string options;
  std::string steps = "[";
  for (int i = 0; i < 5; ++i) {
    if (i > 0) steps += ",";
    steps += support::Cat(
        R"({"type":"choice","id":"c)", i,
        R"(","options":[{"id":"go","mode":"brave","check":{"attr":"bold","dc":-100}}]})");
  }
  steps += "]";
  const std::string document =
      R"([{"episode_id":"a","title":"A","seq":1,"gate":{"next":"b"},"steps":)" + steps +
      R"(},{"episode_id":"b","title":"B","seq":2}])";
  Player player = MustPlayer(document);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(MustAdvance(player).Kind, MomentKind::kChoice);
    // The input is the option's number in the list here, not its id, which is "go".
    MustRespond(player, "1");
    Moment check = MustAdvance(player);
    EXPECT_EQ(check.Kind, MomentKind::kCheck);
    ASSERT_TRUE(check.Check.has_value());
    EXPECT_TRUE(check.Check->Success);
    // The check moment already holds its result, so the empty line only acknowledges it.
    MustRespond(player, "");
  }
  // The level-up comes once the last step of "a" is played but before "b" is entered, so it still
  // belongs to "a". Its cursor is a fixed word because no step stands behind it.
  Moment level_up = MustAdvance(player);
  EXPECT_EQ(level_up.Kind, MomentKind::kLevelUp);
  EXPECT_EQ(level_up.Cursor, "episode-end");
  EXPECT_EQ(level_up.EpisodeID, "a");
  EXPECT_EQ(level_up.LevelFrom, 1);
  EXPECT_EQ(level_up.Account.Level, 2);
  EXPECT_EQ(level_up.Account.UnspentAttributePoints, 3);
  // A failing allocation leaves the moment pending.
  EXPECT_EQ(ErrorOf(player.Respond("BOLD=4")), "allocation spends 4 points but only 3 are unspent");
  // The refused allocation spent nothing: all 3 points must still be there for the valid response
  // that follows.
  EXPECT_EQ(ErrorOf(player.Advance()), "current level_up is waiting for input");
  // One line may spread points over several attributes, and lower-case names are accepted. Here 2
  // + 1 uses up all 3 points.
  MustRespond(player, "bold=2 smart=1");
  Moment end = MustAdvance(player);
  EXPECT_EQ(end.Kind, MomentKind::kEnd);
  // Answering the level-up lets the crossing go on. "B" has neither steps nor a gate, so its
  // heading and the story's end arrive in the same moment, after the allocation's state line.
  EXPECT_EQ(Describe(end.Lines),
            (std::vector<std::string>{"state: Allocated 3 point(s); 0 remain", "episode: B"}));
  // The attribute starts at 10 and gains the 2 points allocated above.
  EXPECT_EQ(end.Account.Attributes.at("BOLD"), 12);
}

}  // namespace
}  // namespace player

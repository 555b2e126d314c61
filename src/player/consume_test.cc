// Display lines and state changes of the steps that do not wait for input.
#include <gtest/gtest.h>

#include "player/player_testing.h"
#include "support/strings.h"

namespace player {
namespace {

using testing::Describe;
using testing::MustAdvance;
using testing::MustPlayer;
using testing::OneEpisode;

// The lines one step produces (the episode heading left out).
std::vector<std::string> LinesOf(std::string_view step) {
  // The step is spliced in as raw JSON, so even a bare null can be tried. The pause after it gives
  // Advance a place to stop, since the step under test does not wait for input.
  Player player =
      MustPlayer(OneEpisode("[" + std::string(step) + R"(, {"type":"pause","id":"p"}])"));
  Moment moment = MustAdvance(player);
  // A step that stops play itself fails here, with its JSON in the message. EXPECT is needed
  // rather than ASSERT, because gtest's fatal assertions compile only in functions returning void.
  EXPECT_EQ(moment.Kind, MomentKind::kPause) << step;
  std::vector<std::string> lines = Describe(moment.Lines);
  // The heading comes first, so a step that shows nothing leaves an empty list, as the {} rows
  // below expect. The guard matters because erasing begin() of an empty vector is undefined.
  if (!lines.empty()) lines.erase(lines.begin());
  return lines;
}

TEST(ConsumeTest, LinesPerStepType) {
  struct Case {
    std::string step;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {R"({"type":"narrator","text":"It rains."})", {"narrator: It rains."}},
      {R"({"type":"dialogue","character":"mia","text":"Hi"})", {"dialogue: MIA: Hi"}},
      {R"({"type":"dialogue","character":"élodie","text":"Salut"})", {"dialogue: ÉLODIE: Salut"}},
      {R"({"type":"inner_thought","text":"Hm."})", {"inner_thought: INNER_THOUGHT: Hm."}},
      {R"({"type":"you","text":"Hm."})", {"inner_thought: INNER_THOUGHT: Hm."}},
      {R"({"type":"bg","name":"street","transition":"fade","url":"http://x/bg.png"})",
       {"stage: Background: street (fade) <http://x/bg.png>"}},
      {R"({"type":"bg","name":"street","url":""})", {"stage: Background: street"}},
      {R"({"type":"sfx","name":"door","url":"u"})", {"audio: SFX: door <u>"}},
      {R"({"type":"sfx_play","name":"door"})", {"audio: SFX: door"}},
      {R"({"type":"music","name":"theme","url":"m"})", {"audio: Music: theme <m>"}},
      {R"({"type":"music_play","name":"theme"})", {"audio: Music: theme"}},
      {R"({"type":"music_stop","url":"ignored"})", {"audio: Music stopped"}},
      {R"({"type":"bubble","character":"Mia","bubble_type":"heart"})",
       {"stage: Bubble: Mia \u2014 heart"}},
      {R"({"type":"char_show","character":"Mia","look":"smile","url":"c"})",
       {"stage: Character: Mia \u2014 smile <c>"}},
      {R"({"type":"char_show","character":"Mia"})", {"stage: Character: Mia"}},
      {R"({"type":"gift_offer","content":"a rose","url":"g"})", {"stage: Gift offer: a rose <g>"}},
      {R"({"type":"phone_show","messages":[
          {"character":"ann","direction":"to","text":"hello","url":"pic"},
          {"character":"ann","direction":"from","text":"hello"},
          {"character":"ann","text":"hello","id":"x","type":"y"}]})",
       {"message: \u2192 ANN: hello <pic>", "message: \u2190 ANN: hello",
        "message: \u2190 ANN: hello"}},
      {R"({"type":"phone_show","messages":[]})", {}},
      {R"({"type":"phone_show"})", {}},
      {R"({"type":"text_message","messages":[]})", {}},
      {R"({"type":"text_message","character":"mia","direction":"from","text":"hi","messages":[{"character":"bo","direction":"to","text":"yo"}]})",
       {"message: \u2192 BO: yo"}},
      // A lone text message shows itself.
      {R"({"type":"text_message","character":"mia","direction":"from","text":"On my way"})",
       {"message: \u2190 MIA: On my way"}},
      {R"({"type":"text_message","character":"mia","direction":"to","text":"ok","messages":null})",
       {"message: \u2192 MIA: ok"}},
      {R"({"type":"affection","character":"Mia","delta":2})", {"state: Affection Mia +2"}},
      {R"({"type":"affection","character":"Mia","delta":-1})", {"state: Affection Mia -1"}},
      {R"({"type":"affection","character":"Mia","delta":0})", {"state: Affection Mia +0"}},
      {R"({"type":"affection","character":"Mia","delta":1.6})", {"state: Affection Mia +2"}},
      // Deltas are doubles read from their text: the nearest double to a
      // 30-digit integer, and negative zero.
      {R"({"type":"affection","character":"Mia","delta":123456789012345678901234567890})",
       {"state: Affection Mia +123456789012345677877719597056"}},
      {R"({"type":"affection","character":"Mia","delta":-0})", {"state: Affection Mia -0"}},
      {R"({"type":"affection","character":"Mia","delta":-1e-400})", {"state: Affection Mia -0"}},
      {R"({"type":"affection","character":"Mia","delta":1E+2})", {"state: Affection Mia +100"}},
      {R"({"type":"butterfly","description":"She remembers."})",
       {"state: Butterfly: She remembers."}},
      {R"({"type":"achievement","achievement_id":"A1","name":"First","rarity":"rare","description":"Did it"})",
       {"state: Achievement: First (rare) \u2014 Did it"}},
      {R"({"type":"achievement","name":"First"})", {"state: Achievement: First"}},
      {R"({"type":"signal","kind":"int","name":"x","op":"+","value":3})", {}},
      {R"({"type":"signal","kind":"mark","event":"met"})", {}},
      {R"({"type":"signal","kind":"foo"})", {"state: Unknown signal kind ignored: foo"}},
      {R"({"type":"teleport"})", {"stage: [teleport]"}},
      {R"({"type":""})", {"stage: []"}},
      {R"({"type":"Narrator","text":"x"})", {"stage: [Narrator]"}},  // types are exact
      {R"({"TYPE":"narrator","Text":"keys fold"})", {"narrator: keys fold"}},
      // An exact key wins wherever it stands; otherwise the last folded one.
      {R"({"type":"narrator","text":"exact","TEXT":"folded"})", {"narrator: exact"}},
      {R"({"type":"narrator","TEXT":"folded","text":"exact"})", {"narrator: exact"}},
      {R"({"type":"narrator","Text":"first","TEXT":"last"})", {"narrator: last"}},
      // Simple case folding: the Kelvin sign matches k, the long s matches s.
      {R"({"type":"signal","\u212aind":"foo"})", {"state: Unknown signal kind ignored: foo"}},
      {R"({"type":"butterfly","de\u017fcription":"kept"})", {"state: Butterfly: kept"}},
      {"null", {"stage: []"}},
  };
  // Each row gets its own player through LinesOf, so no state carries over and the order of rows
  // does not matter.
  for (const Case& c : cases) EXPECT_EQ(LinesOf(c.step), c.want) << c.step;
}

// Plays steps, then an if on the condition, and reports which branch ran.
std::string Branch(std::string_view steps, std::string_view condition) {
  std::string list(steps);
  // steps is a run of JSON objects separated by commas, without outer brackets. It may be empty,
  // and a comma with nothing before it would not be valid JSON.
  if (!list.empty()) list += ",";
  list += R"({"type":"if","id":"i","condition":)";
  list += condition;
  // then holds an array and else a bare object, so a case expecting "no" also covers a branch
  // given as a single step.
  list += R"(,"then":[{"type":"narrator","text":"yes"}],"else":{"type":"narrator","text":"no"}},)";
  list += R"({"type":"pause","id":"p"})";
  Player player = MustPlayer(OneEpisode("[" + list + "]"));
  // Advance is called directly, not through MustAdvance, so that a failing condition comes back as
  // its error text, which the unset-value case below compares.
  auto moment = player.Advance();
  if (!moment) return moment.error().message();
  // The heading and the lines of the steps come before the branch's own, so the last one tells
  // which branch ran. Text carries no kind prefix: "yes", not "narrator: yes".
  return moment->Lines.back().Text;
}

// left is a raw JSON operand, and op goes between quotes as it stands. The cast drops any fraction
// of right: 2.5 would be written as 2.
std::string Compare(std::string_view left, std::string_view op, double right) {
  return support::Cat(R"({"type":"comparison","op":")", op, R"(","left":)", left,
                      R"(,"right":{"kind":"literal","value":)", static_cast<int>(right), "}}");
}

// Each Branch call starts a new player, so values set by one expectation are gone in the next.
// Later cases rely on this to repeat a read without the step that stored the value.
TEST(ConsumeTest, StateChanges) {
  // Affection accumulates under the lower-cased name.
  EXPECT_EQ(Branch(R"({"type":"affection","character":"MIA","delta":2},
                      {"type":"affection","character":"Mia","delta":3})",
                   Compare(R"({"kind":"affection","char":"mia"})", "==", 5)),
            "yes");
  // int signals: + on an unset name starts from 0; - and = ; other ops store nothing.
  EXPECT_EQ(Branch(R"({"type":"signal","kind":"int","name":" trust ","op":"+","value":3})",
                   Compare(R"({"kind":"value","name":"TRUST"})", "==", 3)),
            "yes");
  // 10 - 4 leaves 6, and the last two signals must not change that: a working * would give 600,
  // and a ++ taken as + would add 100.
  EXPECT_EQ(Branch(R"({"type":"signal","kind":"int","name":"t","op":"=","value":10},
                      {"type":"signal","kind":"int","name":"t","op":"-","value":4},
                      {"type":"signal","kind":"int","name":"t","op":"*","value":100},
                      {"type":"signal","kind":"int","name":"t","op":"++","value":100})",
                   Compare(R"({"kind":"value","name":"t"})", "==", 6)),
            "yes");
  // op * registers the name: reading it gives 0 instead of an error. The
  // operand's "KIND" key hides the name from the start-up scan (exact keys),
  // so only the signal can have registered it.
  EXPECT_EQ(Branch(R"({"type":"signal","kind":"int","name":"fresh","op":"*","value":1})",
                   Compare(R"({"KIND":"value","name":"fresh"})", "==", 0)),
            "yes");
  // The control for the case above: with no signal the same read fails, which shows that the
  // "KIND" spelling does keep the name from the scan. DiscoverRuntimeState compares keys exactly,
  // while decoding the condition ignores case.
  EXPECT_EQ(Branch(R"({"type":"narrator","text":"x"})",
                   Compare(R"({"KIND":"value","name":"fresh"})", "==", 0)),
            "evaluate if step \"i\": unknown account value \"fresh\"; provide --attr FRESH=N");
  // Marks match without surrounding blanks and without regard to case: "  met_ann " satisfies the
  // flag MET_ANN.
  EXPECT_EQ(Branch(R"({"type":"signal","kind":"mark","event":"  met_ann "})",
                   R"({"type":"flag","name":"MET_ANN"})"),
            "yes");
  // A flag that was never marked is simply false, where the unknown value above was an error.
  EXPECT_EQ(Branch(R"({"type":"narrator","text":"x"})", R"({"type":"flag","name":"MET_ANN"})"),
            "no");
}

}  // namespace
}  // namespace player

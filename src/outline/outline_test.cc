/*
 * Exercises text measuring, story reading, graph building and speaker counting with GoogleTest.
 * Apart from the measuring and refusal tests, the tests parse the one JSON document in kStory, so
 * an edit to it can change the expected strings in several of them. Several tests flatten a list
 * into one string with separators, so that a single comparison checks both content and order.
 * ASSERT stops a test before it would dereference a failed parse or index a list of the wrong
 * size, while EXPECT lets the remaining checks run.
 */
#include <gtest/gtest.h>

#include <string>

#include "outline/graph.h"
#include "outline/stats.h"
#include "outline/story.h"
#include "outline/words.h"

namespace outline {
namespace {

TEST(MeasureTextTest, CountsWhatAReaderReads) {
  struct Case {
    std::string text;
    std::int64_t words, scriptCharacters, characters;
  };
  // In the second row the double space and the tab separate words without adding empty ones, and
  // "came!" keeps its punctuation: 3 + 5 + 1 + 3 + 5 gives 17 characters in 5 words.
  const Case cases[] = {
      {"Take the cliff path", 4, 0, 16},
      {"You came!  I was\tlate.", 5, 0, 17},
      {"\u2014 \u2026", 0, 0, 2},                         // punctuation alone is no word
      {"caf\u0065\u0301 noir", 2, 0, 8},                  // a combining mark is no character
      {"\u706F\u53F0\u306B\u884C\u304F\u3002", 0, 5, 6},  // Japanese: five letters and a stop
      {"Mira \u8AAA\u4E86 hi", 2, 2, 8},
      {"\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22", 0, 7, 7},  // Thai
      {"", 0, 0, 0},
  };
  for (const Case& c : cases) {
    const TextSize size = MeasureText(c.text);
    EXPECT_EQ(size.words, c.words) << c.text;
    EXPECT_EQ(size.scriptCharacters, c.scriptCharacters) << c.text;
    EXPECT_EQ(size.characters, c.characters) << c.text;
  }
}

// The rate's integer half, 115, is added before dividing: (230 * 60 + 115) / 230 is 60, (3 * 60 +
// 115) / 230 is 1 and (1 * 60 + 115) / 230 is 0.
TEST(MeasureTextTest, ReadingTimeRoundsToTheNearestSecond) {
  EXPECT_EQ(ReadingSeconds({230, 0, 0}, 230), 60);
  EXPECT_EQ(ReadingSeconds({2, 1, 0}, 230), 1);  // 3 units: 0.78 s
  EXPECT_EQ(ReadingSeconds({1, 0, 0}, 230), 0);  // 0.26 s
}

// The episode with the higher seq stands first, so a start of 0 would be wrong. The gate leads on
// to s:09, which is no episode here and so gives the graph a missing target. The title mixes
// quotes, angle brackets and an ampersand for the escaping test.
constexpr const char* kStory = R"([
  {"episode_id": "s:02", "seq": 2, "title": "Second", "ending": null, "gate": null,
   "steps": [{"id": "0001_nar", "type": "narrator", "text": "Rain."}]},
  {"episode_id": "s:01", "seq": 1, "title": "A \"quoted\" <b>&amp;",
   "ending": null,
   "gate": {"if": {"type": "flag", "name": "BRAVE"}, "next": "s:02",
            "else": {"if": {"type": "comparison", "op": ">=",
                            "left": {"kind": "value", "name": "TRUST"},
                            "right": {"kind": "literal", "value": 2}},
                     "next": "s:09"}},
   "steps": [
     [{"id": "0001_bg", "type": "bg", "name": "pier", "url": ""},
      {"id": "0002_mus", "type": "music", "name": "waves", "url": ""}],
     {"id": "0003_dlg", "type": "dialogue", "character": "mira", "text": "Hello there."},
     {"id": "0004_ch", "type": "choice", "options": [
       {"id": "climb", "mode": "brave", "text": "Climb", "check": {"attr": "BOLD", "dc": 12},
        "steps": [{"id": "0005_you", "type": "inner_thought", "text": "Up we go."}]},
       {"id": "road", "mode": "safe", "text": "Walk"}]},
     {"id": "0006_phn", "type": "phone_show", "messages": [
       {"id": "0007_phn", "type": "text_message", "character": "keeper", "direction": "from",
        "text": "Come now."},
       {"id": "0008_phn", "type": "text_message", "character": "keeper", "direction": "to",
        "text": "On my way."}]},
     {"id": "0009_ctrl", "type": "if", "condition": {"type": "flag", "name": "X"},
      "then": [{"id": "0010_nar", "type": "narrator", "text": "Then."}],
      "else": {"type": "if", "condition": {"type": "flag", "name": "Y"},
               "then": [{"id": "0011_nar", "type": "narrator", "text": "Else if."}],
               "else": [{"id": "0012_nar", "type": "narrator", "text": "Else."}]}}
   ]}
])";

TEST(ReadStoryTest, ReadsTextsChoicesAndRoutesInOrder) {
  auto story = ReadStory(kStory);
  ASSERT_TRUE(story) << story.error().message();
  ASSERT_EQ(story->episodes.size(), 2u);
  EXPECT_EQ(story->start, 1u);  // the lowest seq, wherever it stands
  const Episode& first = story->episodes[1];
  std::string texts;
  for (const Text& text : first.texts) {
    texts += std::string(VoiceName(text.voice)) + ":" + text.character + ":" + text.text + "|";
  }
  // Both option texts come before "Up we go.", although that step is nested in the first option,
  // because a choice is recorded whole before its bodies are walked.
  EXPECT_EQ(texts,
            "dialogue:mira:Hello there.|option::Climb|option::Walk|inner_voice::Up we go.|"
            "phone_from:keeper:Come now.|phone_to:keeper:On my way.|narrator::Then.|"
            "narrator::Else if.|narrator::Else.|");
  ASSERT_EQ(first.choices.size(), 1u);
  ASSERT_EQ(first.choices[0].options.size(), 2u);
  ASSERT_TRUE(first.choices[0].options[0].check);
  EXPECT_EQ(first.choices[0].options[0].check->dc, "12");
  // The gate has two conditional links and no final else, so the reader adds a third route for the
  // case where both conditions fail.
  ASSERT_EQ(first.routes.size(), 3u);
  EXPECT_EQ(first.routes[0].condition, "BRAVE");
  EXPECT_EQ(first.routes[1].condition, "TRUST >= 2");
  EXPECT_TRUE(first.routes[1].otherwise);
  EXPECT_TRUE(first.routes[2].implicit);  // no route applies: the story completes
  EXPECT_EQ(first.routes[2].endType, "complete");
  // No gate and no ending: the player completes the story.
  ASSERT_EQ(story->episodes[0].routes.size(), 1u);
  EXPECT_TRUE(story->episodes[0].routes[0].implicit);
}

TEST(ReadStoryTest, RefusesDocumentsWithoutEpisodes) {
  // Each document fails at a different point: a null root, an empty list, an "episodes" that is no
  // array, an element that is no object, and text that does not parse.
  for (const char* document : {"null", "[]", "{\"episodes\": 3}", "[1]", "{"}) {
    EXPECT_FALSE(ReadStory(document)) << document;
  }
}

TEST(GraphTest, MarksStartMissingTargetsAndEndings) {
  auto story = ReadStory(kStory);
  ASSERT_TRUE(story);
  const Graph graph = BuildGraph(*story, Level::kEpisodes, nullptr);
  std::string nodes;
  for (const Node& node : graph.nodes) nodes += node.id + (node.start ? "*" : "") + "|";
  // Episodes keep document order even though the start is the second one; targets that are not
  // episodes follow them.
  EXPECT_EQ(nodes, "episode:s:02|episode:s:01*|end:complete|missing:s:09|");
  std::string edges;
  for (const Edge& edge : graph.edges) edges += edge.from + ">" + edge.to + "[" + edge.label + "]|";
  // An unconditional route has an empty label when it is the only way out, and "else" when
  // conditions come before it.
  EXPECT_EQ(edges,
            "episode:s:02>end:complete[]|episode:s:01>episode:s:02[BRAVE]|"
            "episode:s:01>missing:s:09[TRUST >= 2]|episode:s:01>end:complete[else]|");
}

TEST(GraphTest, EscapesLabelsForEachFormat) {
  auto story = ReadStory(kStory);
  ASSERT_TRUE(story);
  const Graph graph = BuildGraph(*story, Level::kEpisodes, nullptr);
  EXPECT_NE(GraphDot(graph).find(
                R"(label="s:01\nA \"quoted\" <b>&amp;amp;", peripheries=2, xlabel="start")"),
            std::string::npos);
  EXPECT_NE(GraphMermaid(graph).find(R"(n1["s:01<br/>A #quot;quoted#quot; #lt;b#gt;#amp;amp;"])"),
            std::string::npos);
  EXPECT_NE(GraphJson(graph).find(R"("title": "A \"quoted\" \u003cb\u003e\u0026amp;")"),
            std::string::npos);
}

TEST(GraphTest, CoverageShadesAndMarksWhatWasNeverReached) {
  auto story = ReadStory(kStory);
  ASSERT_TRUE(story);
  Coverage coverage;
  coverage.counted = true;
  // s:02 gets a transition count but no visit count. Its node is therefore still expected as never
  // reached, while the edge leading to it shows 4.
  coverage.episodeVisits["s:01"] = 10;
  coverage.transitions[{"s:01", "s:02"}] = 4;
  const Graph graph = BuildGraph(*story, Level::kChoices, &coverage);
  const std::string dot = GraphDot(graph);
  // The x delimiter is needed because the expected text itself contains a parenthesis followed by
  // a quote, which would end a plain raw string early.
  EXPECT_NE(dot.find(R"x(label="s:02\nSecond\n(never reached)")x"), std::string::npos) << dot;
  EXPECT_NE(dot.find(R"x(label="s:01\nA \"quoted\" <b>&amp;amp;\n(10 times)")x"),
            std::string::npos);
  EXPECT_NE(dot.find(R"x(-> "episode:s:02" [label="BRAVE (4)"])x"), std::string::npos);
  EXPECT_NE(dot.find(R"x(label="climb: Climb\nbrave BOLD DC 12\n(never reached)")x"),
            std::string::npos);
  EXPECT_NE(GraphMermaid(graph).find("class n0,"), std::string::npos);
}

TEST(StatsTest, CountsPerSpeakerAndEpisodeWithTotalsThatAgree) {
  auto story = ReadStory(kStory);
  ASSERT_TRUE(story);
  const Stats stats = CountStory(*story, 230);
  ASSERT_EQ(stats.episodes.size(), 2u);
  std::int64_t words = 0;
  for (const EpisodeCount& episode : stats.episodes) {
    // Adding up the per-episode speaker counts and comparing with the story total catches a text
    // that is counted in one place but not the other.
    for (const SpeakerCount& speaker : episode.speakers) words += speaker.count.size.words;
  }
  EXPECT_EQ(words, stats.total.size.words);
  // One addend per text, 17 in all: "Rain." from the first listed episode, then the texts of the
  // second in the order they are read.
  EXPECT_EQ(stats.total.size.words, 1 + 2 + 1 + 1 + 3 + 2 + 3 + 1 + 2 + 1);
  std::string speakers;
  for (const SpeakerCount& speaker : stats.speakers) {
    speakers += std::string(VoiceName(speaker.voice)) + ":" + speaker.character + "=" +
                std::to_string(speaker.count.lines) + "|";
  }
  // Speakers follow the declaration order of Voice, not the order of appearance. The narrator's 4
  // lines combine both episodes.
  EXPECT_EQ(speakers,
            "narrator:=4|inner_voice:=1|dialogue:mira=1|phone_from:keeper=1|phone_to:keeper=1|"
            "option:=2|");
}

}  // namespace
}  // namespace outline

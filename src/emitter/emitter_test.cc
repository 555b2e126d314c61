/*
 * Builds small syntax trees in code, emits them as JSON and checks the text, the step numbers in
 * the ids and the order of the warnings. Many tests go through MustEmit, which emits an episode as
 * a string, reads it back, and then emits it again to a sink to prove that both routes agree. Its
 * result holds the text for exact layout checks and the parsed document for lookups by key.
 * FailingResolver makes every asset lookup fail, which is how steps that look up an asset are made
 * to warn. An emitter never clears its warnings, so tests that compare the whole list start from a
 * new one or expect the earlier messages too. The last tests compare threaded output with that of
 * a single thread and probe the nesting limit.
 */
#include "emitter/emitter.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "json/reader.h"
#include "json/writer.h"
#include "support/strings.h"
#include "tree_builders.h"

namespace emitter {
namespace {

// Fails every lookup with a message naming the kind.
class FailingResolver final : public AssetResolver {
 public:
  // The error text becomes the tail of the emitter's warning, so a failed lookup of "then" is
  // expected as: bg "then": no bg. Each kind has its own text, which shows in a test that the
  // right lookup was made.
  support::Result<std::string> ResolveBg(std::string_view) const override {
    return support::Fail("no bg");
  }
  support::Result<std::string> ResolveCharacter(std::string_view, std::string_view) const override {
    return support::Fail("no char");
  }
  support::Result<std::string> ResolveMusic(std::string_view) const override {
    return support::Fail("no music");
  }
  support::Result<std::string> ResolveSfx(std::string_view) const override {
    return support::Fail("no sfx");
  }
  support::Result<std::string> ResolveCg(std::string_view) const override {
    return support::Fail("no cg");
  }
  support::Result<std::string> ResolveMinigame(std::string_view) const override {
    return support::Fail("no game");
  }
};

using namespace test_support::tree;

// Flattens the warnings to plain strings so that a test can compare the whole list at once, which
// checks count, wording and order together.
std::vector<std::string> Messages(const Emitter& emitter) {
  std::vector<std::string> messages;
  for (const Warning& warning : emitter.Warnings) messages.push_back(warning.Message);
  return messages;
}

// One successful emission as text and as a parsed tree. MustEmit returns it empty after a failure,
// and root() dereferences the document, so it may be called only when the document is set.
struct Emitted {
  std::string text;
  json::DocumentPtr document;
  json::Value root() const { return document->Root(); }
};

// Emits the episode twice, once to a string and once to a sink, and returns the first result. The
// emitter may already hold warnings from earlier episodes, and these stay in place. Both a failed
// emission and text that does not parse are reported as test failures and give an empty result.
Emitted MustEmit(Emitter& emitter, ast::Episode& episode) {
  // Marks where this emission's warnings begin, since the list still holds those of every earlier
  // Emit on the same emitter.
  const std::size_t earlier_warnings = emitter.Warnings.size();
  auto text = emitter.Emit(episode);
  EXPECT_TRUE(text.has_value()) << (text ? "" : text.error().message());
  // The function returns a value, so the fatal ASSERT macros cannot be used in it. The failure is
  // recorded by EXPECT above and the empty result ends the work here.
  if (!text) return {};
  auto document = json::Document::Parse(*text);
  EXPECT_TRUE(document.has_value()) << *text;
  if (!document) return {};
  // The emitter's own output buffer must agree byte for byte with the
  // project's JSON writer. (An escaped U+FFFD reads back as the character
  // itself, which the writer then writes unescaped.)
  if (text->find("\\ufffd") == std::string::npos) {
    // Parsing the text and writing the tree again must give the same bytes, which checks
    // indentation and escapes in every test that comes through here, not just in those that
    // compare text.
    json::Writer rewritten;
    rewritten.Write((*document)->Root());
    EXPECT_EQ(rewritten.str(), *text);
  }
  // Emitted again to a sink, the same text and the same warnings, which
  // are then dropped so that the test sees one emission's.
  const std::size_t warnings = emitter.Warnings.size();
  json::StringSink sink;
  // The first Emit may have folded a lone end route into the episode's ending, so this second run
  // can start from a changed tree. It must still give the same text.
  const support::Status streamed = emitter.Emit(episode, sink);
  EXPECT_TRUE(streamed) << (streamed ? "" : streamed.error().message());
  EXPECT_EQ(sink.Text, *text);
  // The second run must add as many warnings as the first. With 1 earlier warning and 2 after the
  // first run, the first added 1, so 2 + (2 - 1) = 3 are expected now.
  EXPECT_EQ(emitter.Warnings.size(), warnings + (warnings - earlier_warnings));
  for (std::size_t i = earlier_warnings; i < warnings; ++i) {
    // Pairs each warning of the first run with its twin from the second. With 1 earlier warning
    // and 2 after the first run, i = 1 is compared with index 2 + 1 - 1 = 2.
    EXPECT_EQ(emitter.Warnings[warnings + i - earlier_warnings].Message,
              emitter.Warnings[i].Message);
  }
  // Cuts off the second run's copies, so that a test listing its expected messages sees each of
  // them once.
  emitter.Warnings.resize(warnings);
  return {*text, *document};
}

// Reads a string member. A missing key gives a marker instead of an empty string, so a comparison
// with a real value fails visibly and an absent key is not taken for an empty one.
std::string Str(const json::Value& value, std::string_view key) {
  const auto member = value.Find(key);
  return member ? std::string(member->AsString()) : "<absent>";
}

// ---- Tests ----

TEST(EmitterTest, WritesTheWholeEpisodeWithSortedKeys) {
  // The expected text is spelled out in full here, so a change to any key, its place or the
  // indentation breaks this test first.
  NoopResolver resolver;
  Emitter emitter(resolver);
  ast::NodeList body;
  auto dialogue = std::make_unique<ast::DialogueNode>();
  dialogue->Character = "Mia";
  dialogue->Text = "Hi <you> & me";
  body.push_back(std::move(dialogue));
  body.push_back(Bg("park"));
  ast::Episode episode = MakeEpisode(std::move(body));
  episode.Title = "Rain & <Roses>";
  episode.Gate.emplace();
  // A route without a condition is written without an "if" member. It leads to a next episode and
  // not to an end, so it stays in the gate and "ending" remains null.
  episode.Gate->Routes.push_back(Route(nullptr, Next("main:02")));

  auto text = emitter.Emit(episode);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, R"({
  "branch_key": "main",
  "ds_contract_version": "4.0.0",
  "ending": null,
  "episode_id": "main:01",
  "gate": {
    "next": "main:02"
  },
  "seq": 1,
  "steps": [
    {
      "character": "mia",
      "id": "0001_dlg",
      "text": "Hi \u003cyou\u003e \u0026 me",
      "type": "dialogue"
    },
    {
      "id": "0002_bg",
      "name": "park",
      "type": "bg",
      "url": ""
    }
  ],
  "title": "Rain \u0026 \u003cRoses\u003e"
})");
  EXPECT_TRUE(emitter.Warnings.empty());
}

TEST(EmitterTest, StringsUseTheWriterEscapes) {
  NoopResolver resolver;
  Emitter emitter(resolver);
  // The literal is split after \x01 because a hex escape takes in every hex digit that follows,
  // and the e would become part of it. The byte 0xff is not valid UTF-8 and comes out as an
  // escaped U+FFFD, so MustEmit skips its rewriting check for this episode.
  ast::Episode episode =
      MakeEpisode(List(Narrator("a\"b\\c\td\x01"
                                "e\xff"
                                " f\u2028g \u00e9 <&>")));
  const Emitted out = MustEmit(emitter, episode);
  EXPECT_NE(out.text.find(R"("text": "a\"b\\c\td\u0001e\ufffd f\u2028g é \u003c\u0026\u003e")"),
            std::string::npos)
      << out.text;
}

TEST(EmitterTest, DialogueAndMessageNamesAreLowerCased) {
  struct Case {
    std::string name;
    std::string want;
  };
  const Case cases[] = {
      {"MIA", "mia"},
      {"Mia_2", "mia_2"},
      {"\u00c9LISE", "\u00e9lise"},  // ÉLISE
      {"\u0130pek", "ipek"},         // capital I with dot above
      {"\u03a3\u039f\u03a6\u0399\u0391", "\u03c3\u03bf\u03c6\u03b9\u03b1"},  // no final sigma
  };
  NoopResolver resolver;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Emitter emitter(resolver);
    auto dialogue = std::make_unique<ast::DialogueNode>();
    dialogue->Character = c.name;
    // The same name is also put in a message inside a phone block, because that step is written
    // from another node type and its lower casing has to hold as well.
    auto phone = std::make_unique<ast::PhoneShowNode>();
    auto message = std::make_unique<ast::TextMessageNode>();
    message->Char = c.name;
    phone->Body.push_back(std::move(message));
    ast::Episode episode = MakeEpisode(List(std::move(dialogue), std::move(phone)));
    const Emitted out = MustEmit(emitter, episode);
    const json::Value steps = *out.root().Find("steps");
    EXPECT_EQ(Str(steps[0], "character"), c.want);
    EXPECT_EQ(Str((*steps[1].Find("messages"))[0], "character"), c.want);
  }
}

TEST(EmitterTest, ConcurrentStepsJoinTheStepBeforeThem) {
  NoopResolver resolver;
  Emitter emitter(resolver);
  // The unmarked bg opens a group, the two marked steps join it, and the unmarked narration ends
  // it. That gives two list elements for four steps.
  ast::Episode episode = MakeEpisode(
      List(Bg("park"), Concurrent(Music("rain")), Concurrent(Sfx("door")), Narrator("Quiet.")));
  const Emitted out = MustEmit(emitter, episode);
  const json::Value steps = *out.root().Find("steps");
  ASSERT_EQ(steps.size(), 2u);
  ASSERT_TRUE(steps[0].IsArray());
  ASSERT_EQ(steps[0].size(), 3u);
  // Numbers count steps and not list elements: the group takes 1 to 3, so the narration is 0004
  // although it is only the second element.
  EXPECT_EQ(Str(steps[0][0], "id"), "0001_bg");
  EXPECT_EQ(Str(steps[0][1], "id"), "0002_mus");
  EXPECT_EQ(Str(steps[0][2], "id"), "0003_sfx");
  EXPECT_EQ(Str(steps[1], "id"), "0004_nar");
}

TEST(EmitterTest, GroupsFormOnlyFromTwoOrMoreSteps) {
  NoopResolver resolver;
  Emitter emitter(resolver);
  // A marked step at the start stands alone; two marked steps at the start
  // form a group; a marked step after narration joins it.
  ast::Episode lone = MakeEpisode(List(Concurrent(Pause()), Narrator("a")));
  Emitted out = MustEmit(emitter, lone);
  json::Value steps = *out.root().Find("steps");
  // A group of one is written as a bare object and not as an array with one element, so a reader
  // of the list has to accept both shapes.
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_TRUE(steps[0].IsObject());
  EXPECT_EQ(Str(steps[0], "type"), "pause");

  // The third step is unmarked, so it starts a new element after the group. The emitter is reused,
  // yet this step is number 3, which shows that each Emit counts from 1 again.
  ast::Episode leading = MakeEpisode(List(Concurrent(Pause()), Concurrent(Sfx("x")), Pause()));
  out = MustEmit(emitter, leading);
  steps = *out.root().Find("steps");
  ASSERT_EQ(steps.size(), 2u);
  ASSERT_TRUE(steps[0].IsArray());
  EXPECT_EQ(steps[0].size(), 2u);
  EXPECT_EQ(Str(steps[1], "id"), "0003_pau");

  ast::Episode after_narration = MakeEpisode(List(Narrator("a"), Concurrent(Pause())));
  out = MustEmit(emitter, after_narration);
  steps = *out.root().Find("steps");
  ASSERT_EQ(steps.size(), 1u);
  ASSERT_TRUE(steps[0].IsArray());
  EXPECT_EQ(Str(steps[0][0], "type"), "narrator");
}

// A null node is skipped for grouping as well as for numbering. Here bg is 1, the null adds only a
// warning, the marked music still joins bg as 2, and the narration after the second null is 3.
TEST(EmitterTest, EmptyNodesWarnAndTakeNoNumber) {
  NoopResolver resolver;
  Emitter emitter(resolver);
  ast::NodeList body;
  body.push_back(Bg("a"));
  body.push_back(nullptr);
  body.push_back(Concurrent(Music("m")));
  body.push_back(nullptr);
  body.push_back(Narrator("n"));
  ast::Episode episode = MakeEpisode(std::move(body));
  const Emitted out = MustEmit(emitter, episode);
  const json::Value steps = *out.root().Find("steps");
  ASSERT_EQ(steps.size(), 2u);
  ASSERT_TRUE(steps[0].IsArray());
  EXPECT_EQ(Str(steps[0][1], "id"), "0002_mus");
  EXPECT_EQ(Str(steps[1], "id"), "0003_nar");
  EXPECT_EQ(Messages(emitter),
            (std::vector<std::string>{"unknown node type: <nil>", "unknown node type: <nil>"}));
}

// An option's steps are numbered straight after the choice, option by option. With the choice at
// 5, option a takes 6 and 7, option b takes 8, option c has none, and the step after the choice is
// 9.
TEST(EmitterTest, ChoiceOptionsAreNumberedInOptionOrder) {
  NoopResolver resolver;
  Emitter emitter(resolver);
  auto choice = std::make_unique<ast::ChoiceNode>();
  choice->Options.resize(3);
  choice->Options[0].ID = "a";
  choice->Options[0].Mode = "brave";
  choice->Options[0].Text = "Jump";
  choice->Options[0].Check = ast::CheckBlock{"DEX", 12};
  choice->Options[0].Body = List(Narrator("1"), Narrator("2"));
  choice->Options[1].ID = "b";
  choice->Options[1].Mode = "safe";
  choice->Options[1].Body = List(Narrator("3"));
  choice->Options[2].ID = "c";
  choice->Options[2].Mode = "safe";
  ast::Episode episode = MakeEpisode(List(Narrator("x"), Narrator("x"), Narrator("x"),
                                          Narrator("x"), std::move(choice), Narrator("after")));
  const Emitted out = MustEmit(emitter, episode);
  const json::Value step = (*out.root().Find("steps"))[4];
  EXPECT_EQ(Str(step, "id"), "0005_ch");
  const json::Value options = *step.Find("options");
  ASSERT_EQ(options.size(), 3u);
  EXPECT_EQ(Str((*options[0].Find("steps"))[0], "id"), "0006_nar");
  EXPECT_EQ(Str((*options[0].Find("steps"))[1], "id"), "0007_nar");
  EXPECT_EQ(Str((*options[1].Find("steps"))[0], "id"), "0008_nar");
  // "check" and "steps" are left out when an option has no check or no body, where an if without
  // steps still writes an empty "then".
  EXPECT_FALSE(options[1].Find("check").has_value());
  EXPECT_FALSE(options[2].Find("steps").has_value());
  EXPECT_EQ(Str(*options[0].Find("check"), "attr"), "DEX");
  EXPECT_EQ(*options[0].Find("check")->Find("dc")->GetInt(), 12);
  EXPECT_EQ(Str((*out.root().Find("steps"))[5], "id"), "0009_nar");
  // Option keys in byte order, options carry no step id.
  EXPECT_NE(out.text.find(R"("check": {
            "attr": "DEX",
            "dc": 12
          },
          "id": "a",
          "mode": "brave",
          "steps": [)"),
            std::string::npos)
      << out.text;
}

// An if that is the only node of an else branch is written as an object under "else", has no id
// and takes no number. Here the outer if is 1, its then 2 and 3, the inner then 4, the final else
// 5 and 6, and the next step 7.
TEST(EmitterTest, ElseIfChainsNumberThenBeforeElseWithoutGaps) {
  NoopResolver resolver;
  Emitter emitter(resolver);
  // @if (A) { t1 t2 } @else @if (B) { e1 } @else { f1 f2 }, then one more step.
  auto inner = If(Flag("B"), List(Narrator("e1")), List(Narrator("f1"), Narrator("f2")));
  auto outer = If(Flag("A"), List(Narrator("t1"), Narrator("t2")), List(std::move(inner)));
  ast::Episode episode = MakeEpisode(List(std::move(outer), Narrator("after")));
  const Emitted out = MustEmit(emitter, episode);
  // In the text "else" comes before "then", as keys are in byte order, but the then steps have the
  // lower numbers. The emitter must therefore know how many steps the then branch yields before it
  // writes the else branch.
  const json::Value step = (*out.root().Find("steps"))[0];
  EXPECT_EQ(Str(step, "id"), "0001_ctrl");
  EXPECT_EQ(Str((*step.Find("then"))[0], "id"), "0002_nar");
  EXPECT_EQ(Str((*step.Find("then"))[1], "id"), "0003_nar");
  const json::Value nested = *step.Find("else");
  ASSERT_TRUE(nested.IsObject());
  EXPECT_FALSE(nested.Find("id").has_value());
  EXPECT_EQ(Str(nested, "type"), "if");
  EXPECT_EQ(Str(*nested.Find("condition"), "name"), "B");
  EXPECT_EQ(Str((*nested.Find("then"))[0], "id"), "0004_nar");
  const json::Value last = *nested.Find("else");
  ASSERT_TRUE(last.IsArray());
  EXPECT_EQ(Str(last[0], "id"), "0005_nar");
  EXPECT_EQ(Str(last[1], "id"), "0006_nar");
  EXPECT_EQ(Str((*out.root().Find("steps"))[1], "id"), "0007_nar");
}

// An if inside a then branch is a step of its own, with an id and a number, unlike an if that
// stands alone in an else branch. Its else holds a narration, so that branch is an array.
TEST(EmitterTest, IfBranchesNestedInsideThenKeepPreOrder) {
  NoopResolver resolver;
  Emitter emitter(resolver);
  // The then-branch holds an if with an else, a choice and a phone block,
  // all of which the count before "else" must include.
  auto nested = If(Flag("B"), List(Narrator("b1")), List(Narrator("b2")));
  auto choice = std::make_unique<ast::ChoiceNode>();
  choice->Options.resize(2);
  choice->Options[0].Body = List(Narrator("c1"));
  choice->Options[1].Body = List(Narrator("c2"));
  auto phone = std::make_unique<ast::PhoneShowNode>();
  auto message = std::make_unique<ast::TextMessageNode>();
  message->Char = "Mia";
  phone->Body.push_back(std::move(message));
  auto outer = If(Flag("A"), List(std::move(nested), std::move(choice), std::move(phone)),
                  List(Narrator("else")));
  ast::Episode episode = MakeEpisode(List(std::move(outer)));
  const Emitted out = MustEmit(emitter, episode);
  const json::Value step = (*out.root().Find("steps"))[0];
  // 1 outer, 2 nested if, 3 b1, 4 b2, 5 choice, 6 c1, 7 c2, 8 phone, 9 message, 10 else.
  const json::Value then = *step.Find("then");
  EXPECT_EQ(Str(then[0], "id"), "0002_ctrl");
  EXPECT_EQ(Str((*then[0].Find("else"))[0], "id"), "0004_nar");
  EXPECT_EQ(Str(then[1], "id"), "0005_ch");
  EXPECT_EQ(Str(then[2], "id"), "0008_phn");
  // Each message in a phone block takes a number of its own after the block's, and both use the
  // same tag in their ids.
  EXPECT_EQ(Str((*then[2].Find("messages"))[0], "id"), "0009_phn");
  EXPECT_EQ(Str((*then[2].Find("messages"))[0], "character"), "mia");
  EXPECT_EQ(Str((*step.Find("else"))[0], "id"), "0010_nar");
}

// Fixes which empty lists appear in the output: "then" and "steps" are written as empty arrays,
// while "else" and "messages" are dropped. A missing gate or ending is written as null, not left
// out.
TEST(EmitterTest, EmptyListsAreWrittenAsEmptyArrays) {
  NoopResolver resolver;
  Emitter emitter(resolver);
  auto phone = std::make_unique<ast::PhoneShowNode>();
  ast::Episode episode = MakeEpisode(List(If(Flag("A"), {}), std::move(phone)));
  const Emitted out = MustEmit(emitter, episode);
  EXPECT_NE(out.text.find("\"then\": []"), std::string::npos) << out.text;
  const json::Value steps = *out.root().Find("steps");
  EXPECT_FALSE(steps[0].Find("else").has_value());
  EXPECT_FALSE(steps[1].Find("messages").has_value());

  ast::Episode empty = MakeEpisode({});
  const Emitted bare = MustEmit(emitter, empty);
  EXPECT_NE(bare.text.find("\"steps\": []"), std::string::npos);
  EXPECT_TRUE(bare.root().Find("gate")->IsNull());
  EXPECT_TRUE(bare.root().Find("ending")->IsNull());
}

// A gate whose only route is an unconditional end moves into the ending, in the output and in the
// tree itself. MustEmit's second run then finds no gate and an ending already set, and must write
// the same text.
TEST(EmitterTest, LoneEndRouteFoldsIntoTheEnding) {
  NoopResolver resolver;
  Emitter emitter(resolver);
  ast::Episode episode = MakeEpisode({}, "finale");
  episode.Gate.emplace();
  episode.Gate->Routes.push_back(Route(nullptr, End("complete")));
  const Emitted out = MustEmit(emitter, episode);
  EXPECT_NE(out.text.find(R"("ending": {
    "type": "complete"
  },)"),
            std::string::npos)
      << out.text;
  EXPECT_TRUE(out.root().Find("gate")->IsNull());
  EXPECT_FALSE(episode.Gate.has_value());
  ASSERT_TRUE(episode.Ending.has_value());
  EXPECT_EQ(episode.Ending->Type, "complete");
  EXPECT_EQ(Str(out.root(), "branch_key"), "finale");
  // An episode made with "finale" has no number to give, so seq is 0, while "main:01" in the first
  // test gives 1.
  EXPECT_EQ(*out.root().Find("seq")->GetInt(), 0);
}

// Each later route is nested under "else" of the one before it. The first route without a
// condition ends the chain, so the third route here is dropped, and no warning is raised for it.
TEST(EmitterTest, GateRoutesBecomeAnElseChain) {
  NoopResolver resolver;
  Emitter emitter(resolver);
  ast::Episode episode = MakeEpisode({});
  episode.Gate.emplace();
  episode.Gate->Routes.push_back(Route(Flag("WON"), Next("main:02")));
  episode.Gate->Routes.push_back(Route(nullptr, End("bad_ending")));
  episode.Gate->Routes.push_back(Route(nullptr, Next("never")));
  auto text = emitter.Emit(episode);
  ASSERT_TRUE(text.has_value());
  EXPECT_NE(text->find(R"("gate": {
    "else": {
      "end": "bad_ending"
    },
    "if": {
      "name": "WON",
      "type": "flag"
    },
    "next": "main:02"
  },)"),
            std::string::npos)
      << *text;
  EXPECT_EQ(text->find("never"), std::string::npos);
  EXPECT_TRUE(emitter.Warnings.empty());
  EXPECT_TRUE(episode.Gate.has_value());  // not a lone end route

  // A lone conditional @end route is not folded.
  ast::Episode conditional = MakeEpisode({});
  conditional.Gate.emplace();
  conditional.Gate->Routes.push_back(Route(Flag("X"), End("complete")));
  const Emitted out = MustEmit(emitter, conditional);
  EXPECT_TRUE(out.root().Find("ending")->IsNull());
  EXPECT_EQ(Str(*out.root().Find("gate"), "end"), "complete");
  EXPECT_FALSE(out.root().Find("gate")->Find("else").has_value());
}

// A delta that does not parse, the empty one included, is written as 0 with a warning quoting it.
// A valid "-0" is also written as 0 but without one, so the warning is what tells the two apart.
TEST(EmitterTest, AffectionDeltas) {
  struct Case {
    std::string delta;
    std::int64_t want;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"+3", 3, {}},
      {"-0", 0, {}},
      {"-2", -2, {}},
      {"x3", 0, {R"(affection "Mia": invalid delta "x3", defaulting to 0)"}},
      {"", 0, {R"(affection "Mia": invalid delta "", defaulting to 0)"}},
  };
  for (const Case& c : cases) {
    NoopResolver resolver;
    // The emitter is made anew for each case because its warnings pile up, and the check below
    // compares the whole list.
    Emitter emitter(resolver);
    ast::Episode episode = MakeEpisode(List(Affection("Mia", c.delta)));
    const Emitted out = MustEmit(emitter, episode);
    const json::Value step = (*out.root().Find("steps"))[0];
    EXPECT_EQ(*step.Find("delta")->GetInt(), c.want) << c.delta;
    EXPECT_EQ(Str(step, "character"), "Mia");  // case kept
    EXPECT_EQ(Str(step, "id"), "0001_aff");
    EXPECT_EQ(Messages(emitter), c.warnings) << c.delta;
  }
}

// A failed lookup removes the key and keeps the rest of the step, including its number. A
// successful lookup with an empty result keeps the key with an empty value, as the tests with
// NoopResolver show.
TEST(EmitterTest, FailedAssetLookupsDropTheUrlAndWarn) {
  FailingResolver resolver;
  Emitter emitter(resolver);
  auto show = std::make_unique<ast::CharShowNode>();
  show->Char = "mia";
  show->Look = "happy";
  show->Transition = "fade";
  auto cg = std::make_unique<ast::CgShowNode>();
  cg->Name = "sunset";
  cg->Content = "Gold.";
  auto game = std::make_unique<ast::MinigameNode>();
  game->Name = "darts";
  game->Description = "Throw.";
  ast::Episode episode = MakeEpisode(List(Bg("park\""), std::move(show), std::move(cg),
                                          Music("rain"), Sfx("door"), std::move(game)));
  const Emitted out = MustEmit(emitter, episode);
  // Searching for the bare letters also catches "game_url", the key under which a minigame's
  // address is written.
  EXPECT_EQ(out.text.find("url"), std::string::npos) << out.text;
  // Names are quoted and escaped in the messages, so the quote in park" appears as \". The
  // character's message names both the character and the look, since the lookup takes the two.
  EXPECT_EQ(Messages(emitter), (std::vector<std::string>{
                                   R"(bg "park\"": no bg)",
                                   R"(char_show "mia"/"happy": no char)",
                                   R"(cg_show "sunset": no cg)",
                                   R"(music "rain": no music)",
                                   R"(sfx "door": no sfx)",
                                   R"(minigame "darts": no game)",
                               }));
  const json::Value steps = *out.root().Find("steps");
  EXPECT_EQ(Str(steps[1], "transition"), "fade");
  EXPECT_EQ(Str(steps[1], "id"), "0002_char");
  EXPECT_EQ(Str(steps[5], "id"), "0006_mg");
}

// Fixes the exact members, tags and key order of the steps that have no branches. The expected
// text runs from the opening bracket to the closing one, so an extra step or member fails the
// test.
TEST(EmitterTest, EverySimpleStepKind) {
  NoopResolver resolver;
  Emitter emitter(resolver);
  ast::NodeList body;
  auto you = std::make_unique<ast::YouNode>();
  you->Text = "Hmm.";
  body.push_back(std::move(you));
  auto bubble = std::make_unique<ast::CharBubbleNode>();
  bubble->Char = "Mia";
  bubble->BubbleType = "heart";
  // A bubble keeps the character's name as written, "Mia", whereas the text message further down
  // is lower cased to "élise".
  body.push_back(std::move(bubble));
  auto butterfly = std::make_unique<ast::ButterflyNode>();
  butterfly->Description = "She remembers.";
  body.push_back(std::move(butterfly));
  body.push_back(std::make_unique<ast::MusicStopNode>());
  auto achievement = std::make_unique<ast::AchievementNode>();
  achievement->ID = "FIRST";
  achievement->Name = "First";
  achievement->Rarity = "rare";
  achievement->Description = "Did it.";
  body.push_back(std::move(achievement));
  auto trick = std::make_unique<ast::TrickNode>();
  // The trick's own type goes under "trick_type", because "type" already names the kind of step.
  trick->Type = "tap";
  trick->Prompt = "Tap!";
  body.push_back(std::move(trick));
  // This message stands directly in the body instead of in a phone block. It is written as an
  // ordinary step with the tag that messages in a block have.
  auto message = std::make_unique<ast::TextMessageNode>();
  message->Direction = "to";
  message->Char = "ÉLISE";
  message->Content = "ok";
  body.push_back(std::move(message));
  auto cg = std::make_unique<ast::CgShowNode>();
  cg->Name = "sky";
  cg->Content = "Blue.";
  body.push_back(std::move(cg));
  auto game = std::make_unique<ast::MinigameNode>();
  game->Name = "darts";
  game->Description = "Throw.";
  body.push_back(std::move(game));
  ast::Episode episode = MakeEpisode(std::move(body));
  const Emitted out = MustEmit(emitter, episode);
  const std::string expected_steps = R"("steps": [
    {
      "id": "0001_you",
      "text": "Hmm.",
      "type": "inner_thought"
    },
    {
      "bubble_type": "heart",
      "character": "Mia",
      "id": "0002_char",
      "type": "bubble"
    },
    {
      "description": "She remembers.",
      "id": "0003_btf",
      "type": "butterfly"
    },
    {
      "id": "0004_mus",
      "type": "music_stop"
    },
    {
      "achievement_id": "FIRST",
      "description": "Did it.",
      "id": "0005_ach",
      "name": "First",
      "rarity": "rare",
      "type": "achievement"
    },
    {
      "id": "0006_trk",
      "prompt": "Tap!",
      "trick_type": "tap",
      "type": "trick"
    },
    {
      "character": "élise",
      "direction": "to",
      "id": "0007_phn",
      "text": "ok",
      "type": "text_message"
    },
    {
      "content": "Blue.",
      "id": "0008_cg",
      "name": "sky",
      "type": "cg_show",
      "url": ""
    },
    {
      "description": "Throw.",
      "game_url": "",
      "id": "0009_mg",
      "name": "darts",
      "type": "minigame"
    }
  ],)";
  EXPECT_NE(out.text.find(expected_steps), std::string::npos) << out.text;
}

// The kind decides which members follow: "int" writes name, op and value, and "mark" writes the
// event. For "flag" only the kind is written, and the event set on it below does not reach the
// output.
TEST(EmitterTest, SignalForms) {
  NoopResolver resolver;
  Emitter emitter(resolver);
  auto assign = std::make_unique<ast::SignalNode>();
  assign->Kind = "int";
  assign->Name = "TRUST";
  assign->Op = "-";
  assign->Value = 3;
  auto mark = std::make_unique<ast::SignalNode>();
  mark->Kind = "mark";
  mark->Event = "MET";
  auto other = std::make_unique<ast::SignalNode>();
  other->Kind = "flag";
  other->Event = "IGNORED";
  ast::Episode episode = MakeEpisode(List(std::move(assign), std::move(mark), std::move(other)));
  const Emitted out = MustEmit(emitter, episode);
  EXPECT_NE(out.text.find(R"({
      "id": "0001_sig",
      "kind": "int",
      "name": "TRUST",
      "op": "-",
      "type": "signal",
      "value": 3
    },
    {
      "event": "MET",
      "id": "0002_sig",
      "kind": "mark",
      "type": "signal"
    },
    {
      "id": "0003_sig",
      "kind": "flag",
      "type": "signal"
    })"),
            std::string::npos)
      << out.text;
}

TEST(EmitterTest, ConditionsAndOperands) {
  NoopResolver resolver;
  Emitter emitter(resolver);
  // (MAX(affection.mia, TRUST, 2) >= 3 && opt_a.any) || check.success || <nil>
  auto comparison = std::make_unique<ast::ComparisonCondition>();
  comparison->Left.Kind = "max";
  comparison->Left.Args.resize(4);
  comparison->Left.Args[0].Kind = "affection";
  comparison->Left.Args[0].Char = "mia";
  comparison->Left.Args[1].Kind = "value";
  comparison->Left.Args[1].Name = "TRUST";
  comparison->Left.Args[2].Kind = "literal";
  comparison->Left.Args[2].Value = 2;
  // An operand of unknown kind becomes null in the array and raises a warning, so the other
  // arguments keep their positions and the list still has four elements.
  comparison->Left.Args[3].Kind = "weird";
  comparison->Op = ">=";
  comparison->Right.Kind = "literal";
  comparison->Right.Value = -3;
  auto choice = std::make_unique<ast::ChoiceCondition>();
  choice->Option = "opt_a";
  choice->Result = "any";
  auto both = std::make_unique<ast::CompoundCondition>();
  both->Op = "&&";
  both->Left = std::move(comparison);
  both->Right = std::move(choice);
  auto check = std::make_unique<ast::CheckCondition>();
  check->Result = "success";
  auto either = std::make_unique<ast::CompoundCondition>();
  either->Op = "||";
  either->Left = std::move(both);
  either->Right = std::move(check);
  auto outer = std::make_unique<ast::CompoundCondition>();
  outer->Op = "||";
  // The right side is left null on purpose. It is written as an object whose type is "unknown", so
  // the compound keeps both of its sides, and a warning is raised.
  outer->Left = std::move(either);
  ast::Episode episode = MakeEpisode(List(If(std::move(outer), {})));
  const Emitted out = MustEmit(emitter, episode);
  EXPECT_NE(out.text.find(R"("condition": {
        "left": {
          "left": {
            "left": {
              "left": {
                "args": [
                  {
                    "char": "mia",
                    "kind": "affection"
                  },
                  {
                    "kind": "value",
                    "name": "TRUST"
                  },
                  {
                    "kind": "literal",
                    "value": 2
                  },
                  null
                ],
                "kind": "max"
              },
              "op": "\u003e=",
              "right": {
                "kind": "literal",
                "value": -3
              },
              "type": "comparison"
            },
            "op": "\u0026\u0026",
            "right": {
              "option": "opt_a",
              "result": "any",
              "type": "choice"
            },
            "type": "compound"
          },
          "op": "||",
          "right": {
            "result": "success",
            "type": "check"
          },
          "type": "compound"
        },
        "op": "||",
        "right": {
          "type": "unknown"
        },
        "type": "compound"
      },
      "id": "0001_ctrl",
      "then": [],
      "type": "if")"),
            std::string::npos)
      << out.text;
  // The order follows the condition from left to right: the operand deep in the left side is
  // reported before the missing right side of the outermost compound.
  EXPECT_EQ(Messages(emitter),
            (std::vector<std::string>{R"(unknown comparison operand kind: "weird")",
                                      "unknown condition type: <nil>"}));
}

TEST(EmitterTest, WarningsFollowSourceOrderAcrossBranchesAndGate) {
  FailingResolver resolver;
  Emitter emitter(resolver);
  // then-branch warnings come before else-branch ones although "else" is
  // written first; body warnings come before gate warnings.
  ast::Episode episode = MakeEpisode(List(
      If(nullptr, List(Bg("then")), List(If(nullptr, List(Music("elseif")), List(Sfx("last"))))),
      Affection("Mia", "oops")));
  episode.Gate.emplace();
  // This route has neither a condition nor a target. It raises a warning and is written as an
  // empty object, and as it is not an end route it is not folded into the ending.
  episode.Gate->Routes.push_back(Route(nullptr, nullptr));
  const Emitted out = MustEmit(emitter, episode);
  // Both "else" and "gate" are written ahead of the parts they follow in the source, "gate" even
  // before "steps". Their warnings have to be held back until the earlier parts have raised
  // theirs, otherwise this list would start with the gate's message.
  EXPECT_EQ(Messages(emitter), (std::vector<std::string>{
                                   "unknown condition type: <nil>",
                                   R"(bg "then": no bg)",
                                   "unknown condition type: <nil>",
                                   R"(music "elseif": no music)",
                                   R"(sfx "last": no sfx)",
                                   R"(affection "Mia": invalid delta "oops", defaulting to 0)",
                                   "unknown gate leaf type: <nil>",
                               }));
  EXPECT_EQ(out.root().Find("gate")->size(), 0u);  // an empty route object
}

// Routes warn in their own order although the text holds the later ones first, under "else".
// Within one route the missing target is reported before the condition, so the first two messages
// both belong to the first route.
TEST(EmitterTest, GateWarningsKeepRouteOrder) {
  NoopResolver resolver;
  Emitter emitter(resolver);
  ast::Episode episode = MakeEpisode({});
  episode.Gate.emplace();
  auto first = std::make_unique<ast::ComparisonCondition>();
  first->Left.Kind = "first";
  // The right operands are valid literals, so each comparison raises exactly one warning, and its
  // kind tells which route it came from.
  first->Right.Kind = "literal";
  auto second = std::make_unique<ast::ComparisonCondition>();
  second->Left.Kind = "second";
  second->Right.Kind = "literal";
  episode.Gate->Routes.push_back(Route(std::move(first), nullptr));
  episode.Gate->Routes.push_back(Route(std::move(second), Next("b")));
  episode.Gate->Routes.push_back(Route(nullptr, nullptr));
  const Emitted out = MustEmit(emitter, episode);
  EXPECT_EQ(Messages(emitter), (std::vector<std::string>{
                                   "unknown gate leaf type: <nil>",
                                   R"(unknown comparison operand kind: "first")",
                                   R"(unknown comparison operand kind: "second")",
                                   "unknown gate leaf type: <nil>",
                               }));
  const json::Value gate = *out.root().Find("gate");
  EXPECT_EQ(Str(*gate.Find("else"), "next"), "b");
  // The third route sits two levels down, under the "else" of the second. With no condition and no
  // target it leaves an empty object there.
  EXPECT_EQ(gate.Find("else")->Find("else")->size(), 0u);
}

// The numbering restarts for each episode while the warnings add up. There is one message per
// episode in the final list, because MustEmit has already dropped the copies from its second run.
TEST(EmitterTest, EmitResetsTheCounterButKeepsWarnings) {
  FailingResolver resolver;
  Emitter emitter(resolver);
  ast::Episode first = MakeEpisode(List(Bg("a")));
  ast::Episode second = MakeEpisode(List(Bg("b")));
  (void)MustEmit(emitter, first);
  const Emitted out = MustEmit(emitter, second);
  EXPECT_EQ(Str((*out.root().Find("steps"))[0], "id"), "0001_bg");
  EXPECT_EQ(Messages(emitter), (std::vector<std::string>{R"(bg "a": no bg)", R"(bg "b": no bg)"}));
}

// Four digits are a minimum width and not a limit. Index 9998 holds step 9999, and the next id
// simply grows to five digits, so sorting ids as text does not give step order beyond that point.
TEST(EmitterTest, StepNumbersWidenPastFourDigits) {
  NoopResolver resolver;
  Emitter emitter(resolver);
  ast::NodeList body;
  for (int i = 0; i < 10000; ++i) body.push_back(Narrator("x"));
  ast::Episode episode = MakeEpisode(std::move(body));
  const Emitted out = MustEmit(emitter, episode);
  const json::Value steps = *out.root().Find("steps");
  EXPECT_EQ(Str(steps[9998], "id"), "9999_nar");
  EXPECT_EQ(Str(steps[9999], "id"), "10000_nar");
}

// A long episode of every sort of step, with warnings all through it (the
// failing resolver), concurrent runs that cross many ranges, empty nodes and
// a gate that warns too. Long enough (about forty ranges) that two threads
// write the most ranges ahead, three fewer and eight only one each.
ast::Episode LongEpisode() {
  ast::NodeList body;
  for (int i = 0; i < 20000; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 7) {
      case 0:
        body.push_back(Bg("bg" + n));
        break;
      case 1:
        // A marked music step always follows the bg of case 0, so pairs of concurrent steps recur
        // through the whole body and a range must not be cut between the two.
        body.push_back(Concurrent(Music("m" + n)));
        break;
      case 2:
        // Branches and choices yield several steps from one top-level node, so the number at which
        // a range starts cannot be taken from the index of its first node.
        body.push_back(If(Flag("F"), List(Narrator(n), Sfx("s" + n)), List(Pause())));
        break;
      case 3:
        body.push_back(Choice(Safe("a" + n, List(Narrator(n))), Brave("b" + n)));
        break;
      case 4:
        // Both conditions hold only for i = 4, 7004 and 14004, because 1000 leaves a remainder of
        // 6 when divided by 7. These are the three empty nodes, which take no number in the middle
        // of the episode.
        body.push_back(i % 1000 == 4 ? nullptr : Phone(List(Message("Mia", n))));
        break;
      default:
        body.push_back(Narrator(n));
    }
  }
  // One run of concurrent steps longer than any range.
  for (int i = 0; i < 3000; ++i) body.push_back(Concurrent(Sfx("run")));
  body.push_back(Narrator("last"));
  ast::Episode episode = MakeEpisode(std::move(body));
  episode.Gate.emplace();
  // The gate's warning has to come after those of all the steps, whichever thread wrote them.
  episode.Gate->Routes.push_back(Route(nullptr, nullptr));
  return episode;
}

// Emits one long episode with one thread and then with 2, 3 and 8, and expects the same text and
// the same warnings in the same order. Both indentation depths are tried, since steps written
// apart must be laid out as if they stood in the document.
TEST(EmitterTest, StepsOnThreadsGiveTheSameTextAndWarnings) {
  FailingResolver resolver;
  for (const std::size_t indent_levels : {0u, 1u}) {
    // One tree serves all the emitters in this pass. That works because its gate has no end route
    // to fold, so emitting leaves the tree as it was.
    ast::Episode episode = LongEpisode();
    Emitter alone(resolver);
    json::StringSink expected;
    ASSERT_TRUE(alone.Emit(episode, expected, indent_levels));
    for (const unsigned threads : {2u, 3u, 8u}) {
      Emitter emitter(resolver);
      emitter.Threads(threads);
      json::StringSink sink;
      ASSERT_TRUE(emitter.Emit(episode, sink, indent_levels));
      // Compared inside EXPECT_TRUE, so that a mismatch reports the thread count and the
      // indentation instead of printing two very long texts.
      EXPECT_TRUE(sink.Text == expected.Text) << threads << " threads, indent " << indent_levels;
      EXPECT_EQ(Messages(emitter), Messages(alone)) << threads << " threads";
    }
  }
}

// An else-if chain of the given length.
ast::Episode ElseIfChain(int links) {
  // The chain is built from the inside out: this first node is the last link and has no else, and
  // each round wraps it in the else branch of a new if. With links = 3 the loop runs twice and
  // gives three ifs.
  std::unique_ptr<ast::IfNode> node = If(Flag("A"), List(Narrator("last")));
  for (int i = 1; i < links; ++i) {
    node = If(Flag("A"), List(Narrator("x")), List(std::move(node)));
  }
  return MakeEpisode(List(std::move(node)));
}

TEST(EmitterTest, DeepNestingIsRefusedWithAClearError) {
  NoopResolver resolver;
  {
    // Each link nests two levels ("else" object, its "then" array holds
    // the steps); a chain this long stays within the limit and reads back.
    Emitter emitter(resolver);
    ast::Episode episode = ElseIfChain(400);
    const Emitted out = MustEmit(emitter, episode);
    // MustEmit returns no document when emitting or parsing failed, so this confirms that the
    // reader accepted the chain.
    ASSERT_NE(out.document, nullptr);
  }
  {
    Emitter emitter(resolver);
    ast::Episode episode = ElseIfChain(2000);
    auto text = emitter.Emit(episode);
    ASSERT_FALSE(text.has_value());
    // The number is derived from the reader's own limit, so the expected message follows if that
    // limit is changed.
    EXPECT_EQ(text.error().message(),
              support::Cat("episode nests deeper than ", json::kMaxDepth - 1,
                           " levels of JSON; simplify its structure"));
    json::StringSink sink;
    // Streaming must fail with the same message. The sink's text is not checked, because a failed
    // stream may already have handed over part of the document.
    const support::Status streamed = emitter.Emit(episode, sink);
    ASSERT_FALSE(streamed);
    EXPECT_EQ(streamed.error().message(), text.error().message());
  }
  {
    // A long left-deep && chain, as the parser builds for a && b && c ...
    Emitter emitter(resolver);
    // Each round puts the condition built so far on the left, so the last one is 5000 compounds
    // deep. The steps are hardly nested here, which shows that conditions count towards the same
    // limit.
    std::unique_ptr<ast::Condition> condition = Flag("A");
    for (int i = 0; i < 5000; ++i) {
      auto compound = std::make_unique<ast::CompoundCondition>();
      compound->Op = "&&";
      compound->Left = std::move(condition);
      compound->Right = Flag("B");
      condition = std::move(compound);
    }
    ast::Episode episode = MakeEpisode(List(If(std::move(condition), {})));
    EXPECT_FALSE(emitter.Emit(episode).has_value());
  }
}

TEST(EmitterTest, EmittedDepthAtTheLimitReadsBack) {
  NoopResolver resolver;
  // Find the longest chain that emits (binary search) and check that the
  // reader accepts what was written at that length.
  int fits = 400;
  int too_long = 2000;
  std::string last_text;
  // Stops when the bounds are neighbours, so that fits is the longest chain that emits. While they
  // are further apart the middle lies strictly between them, 1200 on the first pass, and so the
  // gap shrinks every time.
  while (too_long - fits > 1) {
    const int links = (fits + too_long) / 2;
    Emitter emitter(resolver);
    ast::Episode episode = ElseIfChain(links);
    auto text = emitter.Emit(episode);
    if (text) {
      fits = links;
    } else {
      too_long = links;
    }
  }
  // The search keeps only the length and not the text, so the chain is built and emitted once more
  // at the length found.
  Emitter emitter(resolver);
  ast::Episode episode = ElseIfChain(fits);
  auto text = emitter.Emit(episode);
  ASSERT_TRUE(text.has_value());
  last_text = *text;
  ASSERT_FALSE(last_text.empty());
  // This is where the emitter's limit is held against the reader's: if the emitter let through
  // even one level too many, the longest chain it accepts would fail to parse.
  auto document = json::Document::Parse(last_text);
  EXPECT_TRUE(document.has_value()) << (document ? "" : document.error().message());
}

}  // namespace
}  // namespace emitter

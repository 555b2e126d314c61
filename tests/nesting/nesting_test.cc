// One nesting budget from end to end: whatever the parser accepts compiles,
// plays to the end and decompiles back to a source that compiles to the same
// steps, at the deepest nesting of every form that nests.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "compilation/compile_source.h"
#include "decompiler/decompiler.h"
#include "emitter/asset_resolver.h"
#include "player/bundle.h"
#include "player/player.h"
#include "support/strings.h"

namespace {

using support::Cat;

// A source whose nesting grows with levels.
using SourceOfDepth = std::function<std::string(int levels)>;

compilation::SourceOutcome Compile(std::string_view source) {
  static const emitter::NoopResolver resolver;
  return compilation::CompileSource(source, resolver);
}

std::string Failure(const compilation::SourceOutcome& outcome) {
  if (outcome.Reached == compilation::Stage::kParse ||
      outcome.Reached == compilation::Stage::kEmit) {
    return outcome.Failure.message();
  }
  std::string text;
  for (const auto& error : outcome.Errors) text += error.Message + "\n";
  return text;
}

// The most levels the parser accepts: the first count, going down, that
// parses; one more fails with the parser's nesting message.
int DeepestAccepted(const SourceOfDepth& source) {
  int levels = support::kMaxSourceNesting + 10;
  while (levels > 0 && Compile(source(levels)).Reached == compilation::Stage::kParse) --levels;
  const compilation::SourceOutcome deeper = Compile(source(levels + 1));
  EXPECT_EQ(deeper.Reached, compilation::Stage::kParse);
  EXPECT_NE(Failure(deeper).find("input nested too deeply (more than 500 levels)"),
            std::string::npos)
      << Failure(deeper);
  return levels;
}

// Plays the story to its end: the first option of every choice, every
// check accepted, every other moment passed on. Returns the number of
// choices made, or -1 when the story does not play to its end.
int PlayToTheEnd(const std::string& json) {
  auto bundle = player::DecodeBundle(json);
  EXPECT_TRUE(bundle) << bundle.error().message();
  if (!bundle) return -1;
  player::Config config;
  config.Attributes["BOLD"] = 10;
  auto game =
      player::NewWithConfig(std::make_shared<const player::Bundle>(std::move(*bundle)), "", config);
  EXPECT_TRUE(game) << game.error().message();
  if (!game) return -1;
  int choices = 0;
  for (int moments = 1; moments < 100000; ++moments) {
    auto moment = game->Advance();
    EXPECT_TRUE(moment) << moment.error().message();
    if (!moment) return -1;
    std::string response;
    switch (moment->Kind) {
      case player::MomentKind::kEnd:
        return choices;
      case player::MomentKind::kChoice:
        response = "1";
        ++choices;
        break;
      case player::MomentKind::kLevelUp:
        response = "later";
        break;
      case player::MomentKind::kDead:
        response = "revive";
        break;
      case player::MomentKind::kPause:
      case player::MomentKind::kTrick:
      case player::MomentKind::kCg:
      case player::MomentKind::kMinigame:
      case player::MomentKind::kCheck:
        break;
    }
    auto responded = game->Respond(response);
    EXPECT_TRUE(responded) << responded.error().message();
    if (!responded) return -1;
  }
  ADD_FAILURE() << "the story does not end";
  return -1;
}

// Compile, play to the end, decompile, compile again to the same document.
void RoundTrip(const std::string& source, int want_choices) {
  const compilation::SourceOutcome first = Compile(source);
  ASSERT_TRUE(first.Compiled()) << Failure(first);
  EXPECT_EQ(PlayToTheEnd(first.Json), want_choices);

  auto decompiled = decompiler::Decompile(first.Json);
  ASSERT_TRUE(decompiled) << decompiled.error().message();
  ASSERT_EQ(decompiled->Episodes.size(), 1u);
  const compilation::SourceOutcome second = Compile(decompiled->Episodes[0].Source);
  ASSERT_TRUE(second.Compiled()) << Failure(second);
  EXPECT_EQ(second.Json, first.Json);
}

std::string Episode(std::string_view body) {
  return Cat("@episode deep:01 \"Deep\" {\n", body, "\n@gate {\n@end complete\n}\n}\n");
}

// "@if (F0 || F1 || ... )": each operator is a level of the condition.
std::string OrChain(int levels) {
  std::string condition = "F0";
  for (int i = 1; i <= levels; ++i) condition += Cat(" || F", i);
  return Episode(Cat("@if (", condition, ") {\nNARRATOR: any\n}\n@pause"));
}

// "@if ((((F))))": each pair of parentheses is a level.
std::string Parentheses(int levels) {
  return Episode(Cat("@if (", std::string(levels, '('), "F", std::string(levels, ')'),
                     ") {\nNARRATOR: set\n}\n@pause"));
}

// "@if (MAX(MAX(..., 1), 1) >= 1)": each aggregate is a level, and costs
// two levels of JSON (the operand and its arguments).
std::string Aggregates(int levels) {
  std::string operand = "T";
  for (int i = 0; i < levels; ++i) operand = Cat("MAX(", operand, ", 1)");
  return Episode(Cat("@if (", operand, " >= 1) {\nNARRATOR: big\n}\n@pause"));
}

// A gate of many routes, each nested in the one before it in EpisodeJSON.
std::string GateChain(int levels) {
  std::string gate = "@gate {\n@if (G0):\n@end bad_ending\n";
  for (int i = 1; i < levels; ++i) gate += Cat("@else @if (G", i, "):\n@next deep:02\n");
  gate += "@else:\n@end complete\n}\n";
  return Cat("@episode deep:01 \"Deep\" {\n@pause\n", gate, "}\n");
}

// A choice inside the brave option of a choice, inside ...: each choice and
// each option is a level.
std::string BraveChoices(int levels) {
  std::string body = "NARRATOR: bottom";
  for (int i = 0; i < levels; ++i) {
    body =
        Cat("@choice {\n@option brave_", i, " brave \"Go on\" {\ncheck {\nattr: bold\ndc: 1\n}\n",
            body, "\n}\n@option safe_", i, " safe \"Stop\" {\nNARRATOR: stop\n}\n}");
  }
  return Episode(body);
}

struct Form {
  const char* name;
  SourceOfDepth source;
  // Choices made on the way to the end.
  std::function<int(int levels)> choices;
};

TEST(NestingTest, DeepestAcceptedNestingCompilesPlaysAndRoundTrips) {
  const Form forms[] = {
      {"or chain", OrChain, [](int) { return 0; }},
      {"parentheses", Parentheses, [](int) { return 0; }},
      {"aggregates", Aggregates, [](int) { return 0; }},
      {"gate chain", GateChain, [](int) { return 0; }},
      {"brave choices", BraveChoices, [](int levels) { return levels; }},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    const int levels = DeepestAccepted(form.source);
    EXPECT_GT(levels, support::kMaxSourceNesting / 2 - 10);
    RoundTrip(form.source(levels), form.choices(levels));
  }
}

// The condition from the report: 300 operators compile and the player
// evaluates them.
TEST(NestingTest, ThreeHundredOperatorConditionPlays) {
  const compilation::SourceOutcome compiled = Compile(OrChain(299));
  ASSERT_TRUE(compiled.Compiled()) << Failure(compiled);
  EXPECT_EQ(PlayToTheEnd(compiled.Json), 0);
}

// A gate of 1,200 routes is past the budget: the parser says so, with the
// place, and the emitter never fails on what the parser accepted.
TEST(NestingTest, GateOfTwelveHundredRoutesIsRefusedByTheParser) {
  const compilation::SourceOutcome compiled = Compile(GateChain(1200));
  EXPECT_EQ(compiled.Reached, compilation::Stage::kParse);
  EXPECT_TRUE(Failure(compiled).ends_with("input nested too deeply (more than 500 levels)"))
      << Failure(compiled);
  EXPECT_TRUE(Failure(compiled).starts_with("line ")) << Failure(compiled);
}

}  // namespace

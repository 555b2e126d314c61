#include "resolver/resolver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "emitter/emitter.h"
#include "temp_dir.h"

namespace resolver {
namespace {

Resolver MustParse(std::string_view text) {
  auto parsed = ParseMapping(text);
  EXPECT_TRUE(parsed.has_value()) << (parsed ? "" : parsed.error().message());
  return parsed ? *std::move(parsed) : Resolver();
}

std::string ErrorOf(const support::Result<std::string>& result) {
  return result ? "<ok " + *result + ">" : result.error().message();
}

TEST(ResolverTest, ResolvesEveryGroupByTheUrlRule) {
  const Resolver resolver = MustParse(R"({
    "base_url": "https://cdn.example/story",
    "assets": {
      "bg": {"park": "bg/park.png"},
      "characters": {"mia": {"happy": "char/mia_happy.png"}},
      "music": {"rain": "music/rain.ogg"},
      "sfx": {"door": "sfx/door.wav"},
      "cg": {"sunset": "cg/sunset.png"},
      "minigames": {"darts": "games/darts/index.html"},
      "extra": {"x": "y"}
    },
    "other": 1
  })");
  EXPECT_EQ(*resolver.ResolveBg("park"), "https://cdn.example/story/bg/park.png");
  EXPECT_EQ(*resolver.ResolveCharacter("mia", "happy"),
            "https://cdn.example/story/char/mia_happy.png");
  EXPECT_EQ(*resolver.ResolveMusic("rain"), "https://cdn.example/story/music/rain.ogg");
  EXPECT_EQ(*resolver.ResolveSfx("door"), "https://cdn.example/story/sfx/door.wav");
  EXPECT_EQ(*resolver.ResolveCg("sunset"), "https://cdn.example/story/cg/sunset.png");
  EXPECT_EQ(*resolver.ResolveMinigame("darts"), "https://cdn.example/story/games/darts/index.html");
}

TEST(ResolverTest, LookupFailuresNameTheMissingHandle) {
  const Resolver resolver = MustParse(R"({
    "assets": {
      "bg": {"Park": "p.png", "broken": 3},
      "characters": {"mia": {"happy": "h.png"}, "kai": "not-an-object"}
    }
  })");
  struct Case {
    support::Result<std::string> got;
    std::string want;
  };
  const Case cases[] = {
      {resolver.ResolveBg("park"), R"(resolver: unknown bg asset "park")"},  // case-sensitive
      {resolver.ResolveBg("broken"), R"(resolver: unknown bg asset "broken")"},
      {resolver.ResolveBg("Park"), "<ok /p.png>"},  // no base: a leading "/"
      {resolver.ResolveCharacter("zoe", "happy"), R"(resolver: unknown character "zoe")"},
      {resolver.ResolveCharacter("mia", "sad"),
       R"(resolver: unknown pose "sad" for character "mia")"},
      {resolver.ResolveCharacter("kai", "happy"),
       R"(resolver: unknown pose "happy" for character "kai")"},
      {resolver.ResolveMusic("a\"b"), R"(resolver: unknown music asset "a\"b")"},
      {resolver.ResolveSfx("x"), R"(resolver: unknown sfx asset "x")"},
      {resolver.ResolveCg("x"), R"(resolver: unknown cg asset "x")"},
      {resolver.ResolveMinigame("x"), R"(resolver: unknown minigame "x")"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.got), c.want);
}

TEST(ResolverTest, LenientShapes) {
  struct Case {
    std::string text;
    std::string bg_park;  // result of ResolveBg("park")
  };
  const Case cases[] = {
      {R"({"base_url": "b/", "assets": {"bg": {"park": "p"}}})", "<ok b//p>"},
      {R"({"base_url": "b", "assets": {"bg": {"park": "/p"}}})", "<ok b//p>"},
      {R"({"BASE_URL": "B", "Assets": {"bg": {"park": "p"}}})", "<ok B/p>"},
      {R"({"base_url": null, "assets": null})", R"(resolver: unknown bg asset "park")"},
      {R"({})", R"(resolver: unknown bg asset "park")"},
      {R"(null)", R"(resolver: unknown bg asset "park")"},
      {R"({"assets": {"BG": {"park": "p"}}})", R"(resolver: unknown bg asset "park")"},
      {R"({"assets": {"bg": [], "sfx": []}})", R"(resolver: unknown bg asset "park")"},
      {R"({"assets": {"bg": {"park": "p", "park": 1}}})", R"(resolver: unknown bg asset "park")"},
      {R"({"assets": {"bg": {"park": 1, "park": "q"}}})", "<ok /q>"},
      {R"({"base_url": "", "assets": {"bg": {"park": ""}}})", "<ok />"},
      // Other keys are ignored and other values skipped, whatever numbers they hold.
      {R"({"extra": 1e400, "assets": {"bg": {"park": "p", "lake": 123456789012345678901234567890},)"
       R"( "sfx": [1e-400]}})",
       "<ok /p>"},
      // Keys in any letter case; among several matches the last one decides.
      {R"({"base_url": "a", "BASE_URL": "b", "assets": {"bg": {"park": "p"}}})", "<ok b/p>"},
      {R"({"Base_Url": "a", "base_url": null, "assets": {"bg": {"park": "p"}}})", "<ok a/p>"},
      {R"({"assets": {"bg": {"park": "p"}}, "ASSETS": {"bg": {"park": "q"}}})", "<ok /q>"},
      {R"({"assets": {"bg": {"park": "p"}}, "Assets": null})",
       R"(resolver: unknown bg asset "park")"},
  };
  for (const Case& c : cases) {
    const Resolver resolver = MustParse(c.text);
    EXPECT_EQ(ErrorOf(resolver.ResolveBg("park")), c.bg_park) << c.text;
  }
}

TEST(ResolverTest, WrongShapesFailTheLoad) {
  const std::string prefix = "resolver: parse mapping file: ";
  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {R"({"assets": []})", "assets must be an object, got array"},
      {R"({"assets": "x"})", "assets must be an object, got string"},
      {R"({"base_url": 5})", "base_url must be a string, got number"},
      {R"([])", "expected an object, got array"},
      // Every member whose key matches is checked, not only the one used.
      {R"({"base_url": "a", "BASE_URL": 5})", "base_url must be a string, got number"},
      {R"({"Assets": [], "assets": {}})", "assets must be an object, got array"},
  };
  for (const Case& c : cases) {
    auto parsed = ParseMapping(c.text);
    ASSERT_FALSE(parsed.has_value()) << c.text;
    EXPECT_EQ(parsed.error().message(), prefix + c.want);
  }
  for (const std::string_view text : {"{", "", "{\"a\": 1} x", "{'a': 1}"}) {
    auto parsed = ParseMapping(text);
    ASSERT_FALSE(parsed.has_value()) << text;
    EXPECT_EQ(parsed.error().message().rfind(prefix, 0), 0u) << parsed.error().message();
  }
}

TEST(ResolverTest, LoadMappingReadsFilesAndWrapsErrors) {
  const test_support::TempDir dir = test_support::MustTempDir();
  const std::string good =
      dir.MustWrite("assets.json", R"({"assets": {"sfx": {"door": "d.wav"}}})");
  auto loaded = LoadMapping(good);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
  EXPECT_EQ(*loaded->ResolveSfx("door"), "/d.wav");

  auto missing = LoadMapping(dir.Path("nope.json"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "resolver: read mapping file: open " + dir.path().string() +
                                           "/nope.json: no such file or directory");

  auto directory = LoadMapping(dir.path().string());
  ASSERT_FALSE(directory.has_value());
  EXPECT_EQ(directory.error().message().rfind("resolver: read mapping file: ", 0), 0u);

  auto malformed = LoadMapping(dir.MustWrite("bad.json", "{\"assets\": "));
  ASSERT_FALSE(malformed.has_value());
  EXPECT_EQ(malformed.error().message().rfind("resolver: parse mapping file: ", 0), 0u);
}

TEST(ResolverTest, EmitterWarnsWithTheResolverMessage) {
  const Resolver resolver = MustParse(R"({"assets": {"bg": {"park": "bg/park.png"}}})");
  emitter::Emitter emitter(resolver);
  ast::Episode episode;
  episode.BranchKey = "main:01";
  for (const char* name : {"park", "beach"}) {
    auto bg = std::make_unique<ast::BgSetNode>();
    bg->Name = name;
    episode.Body.push_back(std::move(bg));
  }
  auto text = emitter.Emit(episode);
  ASSERT_TRUE(text.has_value());
  EXPECT_NE(text->find(R"("id": "0001_bg",
      "name": "park",
      "type": "bg",
      "url": "/bg/park.png")"),
            std::string::npos)
      << *text;
  EXPECT_NE(text->find(R"("id": "0002_bg",
      "name": "beach",
      "type": "bg"
    })"),
            std::string::npos)
      << *text;
  ASSERT_EQ(emitter.Warnings.size(), 1u);
  EXPECT_EQ(emitter.Warnings[0].Message, R"(bg "beach": resolver: unknown bg asset "beach")");
}

}  // namespace
}  // namespace resolver

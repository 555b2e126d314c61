/*
 * Checks the URL helpers with tables of inputs and expected results, then runs writeMapping once
 * on records that repeat a name. The helper tables pin down the edge cases of slashes, prefixes
 * and missing segments, while the last test compares the whole output text, so a change in layout
 * or sorting shows up there.
 */
#include "decompiler/mapping.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace decompiler {
namespace {

TEST(DeriveBaseURLTest, Table) {
  struct Case {
    std::string name;
    std::vector<AssetRecord> records;
    std::string want;
  };
  // The name is the same everywhere because deriveBaseURL reads only the group and the URL.
  auto bg = [](std::string url) { return AssetRecord{AssetGroup::kBg, "", "n", std::move(url)}; };
  auto music = [](std::string url) {
    return AssetRecord{AssetGroup::kMusic, "", "n", std::move(url)};
  };
  const std::vector<Case> cases = {
      {"no records", {}, ""},
      {"one base",
       {bg("https://cdn/a/bg/p.png"), music("https://cdn/a/music/m.mp3")},
       "https://cdn/a"},
      {"trailing slashes before the segment", {bg("https://cdn/a//bg/p.png")}, "https://cdn/a"},
      {"first occurrence of the segment", {bg("https://cdn/bg/bg/p.png")}, "https://cdn"},
      {"no segment in any URL", {bg("https://cdn/a/p.png"), music("m.mp3")}, ""},
      {"records without segment do not vote",
       {bg("https://cdn/a/p.png"), music("https://cdn/b/music/m.mp3")},
       "https://cdn/b"},
      {"differing bases cut to a directory",
       {bg("https://cdn/assets/v1/bg/p.png"), music("https://cdn/assets/v2/music/m.mp3")},
       "https://cdn/assets"},
      {"common prefix ending in a slash",
       {bg("https://cdn/assets/bg/p.png"), music("https://cdn/assets/x/music/m.mp3")},
       "https://cdn"},
      {"different hosts",
       {bg("https://a.example/bg/p.png"), music("https://b.example/music/m")},
       "https:"},
      {"relative URLs", {bg("/bg/p.png"), music("/music/m.mp3")}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(deriveBaseURL(c.records), c.want);
  }
}

TEST(TrimToURLDirectoryTest, Table) {
  struct Case {
    std::string input;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"///", ""},
      {"https://cdn/a/b", "https://cdn/a"},
      {"https://cdn/a/", "https://cdn"},
      {"https://cdn", "https://cdn"},
      {"https://", "https:"},
      {"a/b/c", "a/b"},
      {"abc", "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(trimToURLDirectory(c.input), c.want);
  }
}

TEST(RelativeAssetPathTest, Table) {
  struct Case {
    std::string url;
    std::string base;
    std::string segment;
    std::string want;
  };
  // The second row shows that a match on the base comes first and does not look at the segment.
  // The third and fourth fall back to the segment marker, and the next two only lose leading
  // slashes. The last URL is the base plus "/", which leaves nothing after it.
  const std::vector<Case> cases = {
      {"https://cdn/a/bg/p.png", "https://cdn/a", "bg", "bg/p.png"},
      {"https://cdn/a/x/p.png", "https://cdn/a", "bg", "x/p.png"},
      {"https://cdn/ab/bg/p.png", "https://cdn/a", "bg", "bg/p.png"},  // not below "a/"
      {"https://other/bg/p.png", "https://cdn", "bg", "bg/p.png"},
      {"//p.png", "", "bg", "p.png"},
      {"p.png", "https://cdn", "bg", "p.png"},
      {"https://cdn/a/", "https://cdn/a", "bg", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(relativeAssetPath(c.url, c.base, c.segment), c.want);
  }
}

TEST(WriteMappingTest, ConflictsKeepTheFirstPath) {
  // Only the second record conflicts. Leo's pose and the sound share the name "happy" but live in
  // other tables, and the repeated sound has the same path, so it passes silently.
  std::vector<AssetRecord> records = {
      {AssetGroup::kCharacters, "mia", "happy", "https://cdn/characters/mia/happy.png"},
      {AssetGroup::kCharacters, "mia", "happy", "https://cdn/characters/mia/happy2.png"},
      {AssetGroup::kCharacters, "leo", "happy", "https://cdn/characters/leo/happy.png"},
      {AssetGroup::kSfx, "", "happy", "https://cdn/sfx/happy.ogg"},
      {AssetGroup::kSfx, "", "happy", "https://cdn/sfx/happy.ogg"},
  };
  std::vector<Warning> warnings;
  const std::string mapping = writeMapping(records, warnings);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].Message,
            "asset \"happy\" has conflicting URLs; kept \"characters/mia/happy.png\" and ignored "
            "\"characters/mia/happy2.png\"");
  // "leo" comes before "mia" although it was recorded later, because the tables are sorted by
  // name.
  EXPECT_EQ(mapping,
            "{\n"
            "  \"base_url\": \"https://cdn\",\n"
            "  \"assets\": {\n"
            "    \"bg\": {},\n"
            "    \"characters\": {\n"
            "      \"leo\": {\n"
            "        \"happy\": \"characters/leo/happy.png\"\n"
            "      },\n"
            "      \"mia\": {\n"
            "        \"happy\": \"characters/mia/happy.png\"\n"
            "      }\n"
            "    },\n"
            "    \"music\": {},\n"
            "    \"sfx\": {\n"
            "      \"happy\": \"sfx/happy.ogg\"\n"
            "    },\n"
            "    \"cg\": {},\n"
            "    \"minigames\": {}\n"
            "  }\n"
            "}\n");
}

}  // namespace
}  // namespace decompiler

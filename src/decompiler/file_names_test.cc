#include "decompiler/file_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace decompiler {
namespace {

TEST(SanitizeFileNameTest, Table) {
  struct Case {
    std::string input;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"ch1:01", "ch1_01"},
      {"plain-name_1.2", "plain-name_1.2"},
      {"a b  c", "a_b_c"},  // a run of replaced characters is one "_"
      {"a_ b", "a__b"},     // an input "_" does not merge with a run
      {"a _b", "a__b"},
      {"Ünïcødé:٣", "Ünïcødé_٣"},  // letters and decimal digits of any script stay
      {"!!!", "episode"},
      {"", "episode"},
      {"..", "episode"},
      {"._.x._.", "x"},
      {"../../x", "x"},
      {"/abs/path", "abs_path"},
      {"a\\b", "a_b"},
      {std::string("a\0b", 3), "a_b"},
      {"x..y", "x..y"},
      {"\xff\xfe", "episode"},  // invalid bytes are replaced too
      {"a\xffz", "a_z"},
      {"ⅷ", "episode"},  // a letter number is not a decimal digit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(sanitizeFileName(c.input), c.want);
  }
}

TEST(EpisodeFileNameTest, FallsBackToThePosition) {
  EXPECT_EQ(episodeFileName("ch1:01", 4), "ch1_01.ds.md");
  EXPECT_EQ(episodeFileName("", 1), "episode_01.ds.md");
  EXPECT_EQ(episodeFileName("", 123), "episode_123.ds.md");
  EXPECT_EQ(episodeFileName("?", 2), "episode.ds.md");
}

TEST(FileNamerTest, NamesStayUniqueWithinARun) {
  struct Case {
    std::vector<std::string> requested;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {{"a.ds.md", "b.ds.md"}, {"a.ds.md", "b.ds.md"}},
      {{"x.ds.md", "x.ds.md", "x.ds.md"}, {"x.ds.md", "x_2.ds.md", "x_3.ds.md"}},
      // A made-up name is never handed out again for an episode's own name...
      {{"x.ds.md", "x.ds.md", "x_2.ds.md"}, {"x.ds.md", "x_2.ds.md", "x_2_2.ds.md"}},
      // ...nor an episode's own name for a made-up one.
      {{"x_2.ds.md", "x.ds.md", "x.ds.md", "x.ds.md"},
       {"x_2.ds.md", "x.ds.md", "x_3.ds.md", "x_4.ds.md"}},
      {{"x_2.ds.md", "x.ds.md", "x.ds.md", "x_3.ds.md"},
       {"x_2.ds.md", "x.ds.md", "x_3.ds.md", "x_3_2.ds.md"}},
  };
  for (const Case& c : cases) {
    FileNamer namer;
    std::vector<std::string> got;
    for (const std::string& name : c.requested) got.push_back(namer.unique(name));
    EXPECT_EQ(got, c.want);
  }
}

}  // namespace
}  // namespace decompiler

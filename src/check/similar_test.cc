#include "check/similar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace check {
namespace {

TEST(FoldedDistanceTest, CountsEditsWithoutLetterCase) {
  struct Case {
    std::string left, right;
    std::size_t want;
  };
  const std::vector<Case> cases = {
      {"music", "music", 0},
      {"Affection", "affection", 0},
      {"musik", "music", 1},
      {"esle", "else", 1},  // two neighbours swapped
      {"NARATOR", "NARRATOR", 1},
      {"bgg", "bg", 1},
      {"ab", "ba", 1},
      {"Ümlaut", "ümlaut", 0},  // folding beyond ASCII
      {"pier", "pause", 3},     // past the limit: reported as limit + 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left + " / " + c.right);
    EXPECT_EQ(FoldedDistance(c.left, c.right, 2), c.want);
  }
}

TEST(ClosestNameTest, KeepsShortNamesToOneEdit) {
  const std::vector<std::string> names = {"bg", "music", "else"};
  EXPECT_EQ(ClosestName("musik", names), "music");
  EXPECT_EQ(ClosestName("bgg", names), "bg");
  EXPECT_EQ(ClosestName("al", names), std::nullopt);     // two edits from "bg", too short to count
  EXPECT_EQ(ClosestName("music", names), std::nullopt);  // the name itself is no slip
  EXPECT_EQ(ClosestName("Music", names), "music");
}

}  // namespace
}  // namespace check

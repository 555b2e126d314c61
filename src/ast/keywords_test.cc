#include "ast/keywords.h"

#include <array>
#include <string>
#include <string_view>

#include "gtest/gtest.h"

namespace ast {
namespace {

TEST(KeywordListTest, MessagesListTheTables) {
  constexpr std::array<std::string_view, 1> kOne = {"only"};
  struct Case {
    std::string got;
    std::string want;
  };
  const Case cases[] = {
      {ListAll(kValidSignalKinds), "mark, int"},
      {ListAll(kValidTrickTypes), "tap, hold, swipe, shake, swing, tilt"},
      {ListAll(kValidEndTypes), "complete, to_be_continued, bad_ending"},
      {ListAll(kOne), "only"},
      {ListAll({}), ""},
      {ListAlternatives(kValidCheckResults), "success or fail"},
      {ListAlternatives(kValidRarities), "uncommon, rare, epic, or legendary"},
      {ListAlternatives(kValidChoiceResults, ListQuotes::kSingle), "'success', 'fail', or 'any'"},
      {ListAlternatives(kValidCheckResults, ListQuotes::kSingle), "'success' or 'fail'"},
      {ListAlternatives(kOne), "only"},
  };
  for (const Case& test : cases) EXPECT_EQ(test.got, test.want);
}

}  // namespace
}  // namespace ast

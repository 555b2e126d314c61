#include "ast/keywords.h"

#include <array>
#include <optional>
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

TEST(KeywordListTest, DirectiveWords) {
  struct Case {
    std::string_view word;
    std::optional<Directive> directive;
    bool block;
  };
  const Case cases[] = {
      {"bg", Directive::kBg, false},
      {"achievement", Directive::kAchievement, false},
      {"choice", Directive::kChoice, true},
      {"episode", Directive::kEpisode, true},
      {"minigame", Directive::kMinigame, true},
      {"else", Directive::kElse, false},
      {"Bg", std::nullopt, false},  // exact: callers lower the word when they mean to
      {"on", std::nullopt, false},
      {"mia", std::nullopt, false},
      {"", std::nullopt, false},
  };
  for (const Case& test : cases) {
    const std::optional<Directive> found = FindDirective(test.word);
    EXPECT_EQ(found, test.directive) << test.word;
    if (found) {
      EXPECT_EQ(OpensBlock(*found), test.block) << test.word;
    }
  }
}

}  // namespace
}  // namespace ast

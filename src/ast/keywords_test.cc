/*
 * Checks the keyword tables through the functions that read them: how lists are joined into
 * message text, and how a word is turned into a directive. The lookup is tried on chosen words and
 * then on the full directive list, expanded from the same macro that builds the enum and the
 * lookup table, so a word added there is tested without a change here.
 */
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
  // The separators depend on the count: two alternatives are joined by a bare "or", three or more
  // take commas with one before the "or". One member gets no separator, and an empty table gives
  // an empty string.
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
    // OpensBlock indexes a table by the directive, so it is asked only when the lookup found one;
    // block is unused in the rows that expect none.
    if (found) {
      EXPECT_EQ(OpensBlock(*found), test.block) << test.word;
    }
  }
}

TEST(KeywordListTest, EveryDirectiveWordFindsItsDirectiveAndNearMissesNone) {
  struct Entry {
    std::string_view word;
    Directive directive;
  };
  const Entry entries[] = {
#define DUSK_DIRECTIVE_TEST_ENTRY(name, word, shape) {word, Directive::name},
      DUSK_DIRECTIVES(DUSK_DIRECTIVE_TEST_ENTRY)
#undef DUSK_DIRECTIVE_TEST_ENTRY
  };
  for (const Entry& entry : entries) {
    EXPECT_EQ(FindDirective(entry.word), entry.directive) << entry.word;
    const std::string word(entry.word);
    // Same length, first and last byte, or one byte more or less.
    for (const std::string& miss : {word + "s", word.substr(1), word.substr(0, word.size() - 1),
                                    std::string(1, '@') + word}) {
      EXPECT_EQ(FindDirective(miss), std::nullopt) << miss;
    }
    // One byte changed, at every place: the words are compared by whole
    // words of bytes from both ends, which must still cover every byte.
    for (std::size_t at = 0; at < word.size(); ++at) {
      // A change inside the word keeps its length and end bytes, so "n#xt" hashes to the same slot
      // as "next" (28 + 330 + 116 = 474, mod 64 is 26) and only the byte comparison can reject it.
      std::string miss = word;
      miss[at] = '#';
      EXPECT_EQ(FindDirective(miss), std::nullopt) << miss;
    }
  }
}

}  // namespace
}  // namespace ast

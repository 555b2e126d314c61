/*
 * Checks the step type lookups in two ways. One test expands the table's own macro, so a new row
 * is covered without an edit here, and asks that name and type lead back to each other. The others
 * use literals, which catch a changed row that the macro would silently follow.
 */
#include "episode/step_type.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace episode {
namespace {

const std::vector<StepType>& AllTypes() {
  static const std::vector<StepType> all = {
#define DUSK_EPISODE_STEP_ALL(enumerator, name, tag) StepType::enumerator,
      DUSK_EPISODE_STEP_TYPES(DUSK_EPISODE_STEP_ALL)
#undef DUSK_EPISODE_STEP_ALL
  };
  return all;
}

TEST(StepTypeTest, EveryNameFindsItsOwnTypeAndNamesAreUnique) {
  std::set<std::string_view> names;
  for (const StepType type : AllTypes()) {
    const std::string_view name = StepTypeName(type);
    EXPECT_TRUE(names.insert(name).second) << "repeated name " << name;
    EXPECT_EQ(FindStepType(name), type) << name;
  }
}

// Tags repeat, as char and phn do here, so a tag alone cannot name a type; the older names have an
// empty one.
TEST(StepTypeTest, NamesAndTagsAsWritten) {
  const struct {
    StepType type;
    std::string_view name;
    std::string_view tag;
  } cases[] = {
      {StepType::kNarrator, "narrator", "nar"},
      {StepType::kInnerThought, "inner_thought", "you"},
      {StepType::kBubble, "bubble", "char"},
      {StepType::kCharShow, "char_show", "char"},
      {StepType::kTextMessage, "text_message", "phn"},
      {StepType::kPhoneShow, "phone_show", "phn"},
      {StepType::kIf, "if", "ctrl"},
      {StepType::kMinigame, "minigame", "mg"},
      {StepType::kYou, "you", ""},
      {StepType::kGiftOffer, "gift_offer", ""},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(StepTypeName(test.type), test.name);
    EXPECT_EQ(StepIdTag(test.type), test.tag) << test.name;
  }
}

// The empty name has to return before its first character is read; cg is a tag, and its type is
// named cg_show.
TEST(StepTypeTest, NamesOutsideTheTableFindNothing) {
  for (const std::string_view name : {"", "Narrator", "narrator ", "cg", "end", "unknown"}) {
    EXPECT_EQ(FindStepType(name), std::nullopt) << '"' << name << '"';
  }
}

}  // namespace
}  // namespace episode

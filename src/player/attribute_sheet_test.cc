/*
 * Checks that a sheet reads like a plain ordered map and that copies behave as separate values
 * although they share storage. The first two tests work on sheets alone, the next two go through
 * LiveAccount and the snapshots it hands out, and the last runs reader threads during a series of
 * changes. Equality compares contents, so the test that cares about storage asks SharesValuesWith
 * instead.
 */
#include "player/attribute_sheet.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "player/account.h"

namespace player {
namespace {

using Map = AttributeSheet::Map;

TEST(AttributeSheetTest, ReadsLikeItsMap) {
  const AttributeSheet sheet = {{"SMART", 11}, {"BOLD", 12}};
  EXPECT_EQ(sheet.size(), 2u);
  EXPECT_FALSE(sheet.empty());
  EXPECT_EQ(sheet.begin()->first, "BOLD") << "byte order";
  EXPECT_EQ(sheet.at("SMART"), 11);
  EXPECT_TRUE(sheet.contains("BOLD"));
  EXPECT_EQ(sheet.count("WIT"), 0u);
  EXPECT_EQ(sheet.find("WIT"), sheet.end());
  EXPECT_EQ(sheet, (Map{{"BOLD", 12}, {"SMART", 11}}));

  const AttributeSheet none;
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.begin(), none.end());
  // Both sides hold a null pointer, since the constructor makes no map for empty input. The
  // iterators above still compare equal because Values returns the same static empty map to both
  // calls.
  EXPECT_EQ(none, AttributeSheet(Map{}));
}

TEST(AttributeSheetTest, ACopyNeverSeesALaterChangeOfEitherSide) {
  AttributeSheet original = {{"BOLD", 10}};
  AttributeSheet copy = original;
  original.Set("BOLD", 14);
  original.Set("CHARM", 10);
  EXPECT_EQ(copy, (Map{{"BOLD", 10}}));
  EXPECT_EQ(original, (Map{{"BOLD", 14}, {"CHARM", 10}}));

  AttributeSheet second = original;
  second.Set("BOLD", 2);
  EXPECT_EQ(original.at("BOLD"), 14);
  EXPECT_EQ(second.at("BOLD"), 2);
  EXPECT_NE(original, second);
  second.Set("BOLD", 14);
  EXPECT_EQ(original, second) << "equal by content, not by storage";
}

TEST(AttributeSheetTest, SnapshotsKeepTheValuesOfTheirMoment) {
  LiveAccount account(Config{}, {});
  account.UnspentAttributePoints = 3;
  const AccountSnapshot before = account.snapshot();
  // Spends the three points exactly: BOLD goes from 10 to 12 and SMART from 10 to 11.
  ASSERT_TRUE(account.allocate("BOLD=2 SMART=1"));
  (void)account.roll("charm", 1, 0);  // a check adds the attribute it names
  const AccountSnapshot after = account.snapshot();
  EXPECT_EQ(before.Attributes, (Map{{"BOLD", 10}, {"SMART", 10}, {"SWEET", 10}}));
  EXPECT_EQ(after.Attributes, (Map{{"BOLD", 12}, {"CHARM", 10}, {"SMART", 11}, {"SWEET", 10}}));
  EXPECT_EQ(account.Attributes, after.Attributes);
}

TEST(AttributeSheetTest, SnapshotsAndCopiesShareTheAccountsMapUntilUnshared) {
  LiveAccount account(Config{}, {});
  const AccountSnapshot first = account.snapshot();
  const AccountSnapshot second = account.snapshot();
  EXPECT_TRUE(first.Attributes.SharesValuesWith(account.Attributes)) << "a snapshot copies no map";
  EXPECT_TRUE(second.Attributes.SharesValuesWith(first.Attributes));

  LiveAccount copy = account;
  EXPECT_TRUE(copy.Attributes.SharesValuesWith(account.Attributes));
  copy.Attributes.Unshare();
  EXPECT_FALSE(copy.Attributes.SharesValuesWith(account.Attributes));
  EXPECT_EQ(copy.Attributes, account.Attributes);
  EXPECT_EQ(copy, account);
}

TEST(AttributeSheetTest, CopiesReadOnOtherThreadsWhileTheOriginalChanges) {
  // A change written into the storage the copies share would change their sums.
  AttributeSheet original = {{"BOLD", 10}, {"SMART", 10}};
  std::vector<AttributeSheet> copies(4, original);
  std::vector<std::thread> readers;
  std::vector<std::int64_t> sums(copies.size());
  for (std::size_t i = 0; i < copies.size(); ++i) {
    // i is captured by value because the loop goes on changing it. Each thread writes only its own
    // sums[i], so the sums need no lock.
    readers.emplace_back([&, i] {
      for (int round = 0; round < 1000; ++round) {
        for (const auto& [name, value] : copies[i]) sums[i] += value;
      }
    });
  }
  for (int round = 0; round < 1000; ++round) original.Set("BOLD", round);
  for (std::thread& reader : readers) reader.join();
  // Each pass adds 10 + 10 from the first map, so 1000 passes give 20000 whatever values Set has
  // stored in original meanwhile.
  for (const std::int64_t sum : sums) EXPECT_EQ(sum, 20 * 1000);
  EXPECT_EQ(original.at("BOLD"), 999);
}

}  // namespace
}  // namespace player

/*
 * Checks the dice generator, the account's arithmetic and the ledger against exact values. Account
 * tests that need a certain outcome choose a DC that no face reaches or every face meets, so they
 * do not depend on the draw. Several write account fields directly to reach a state in one step,
 * which skips the clamping and levelling that the methods do.
 */
#include "player/account.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "player/random.h"

namespace player {
namespace {

TEST(D20GeneratorTest, MatchesThePcg32ReferenceOutput) {
  // pcg32 reference demo: initstate 42, initseq 54.
  D20Generator generator(42u, 54u);
  const std::array<std::uint32_t, 6> want = {0xa15c02b7, 0x7b47f409, 0xba1d3330,
                                             0x83d2f293, 0xbfa4784b, 0xcbed606e};
  for (const std::uint32_t value : want) EXPECT_EQ(generator.Next32(), value);
}

TEST(D20GeneratorTest, SameSeedSameRolls) {
  D20Generator first(42);
  D20Generator second(42);
  D20Generator other(43);
  int differences = 0;
  for (int i = 0; i < 1000; ++i) {
    const int a = first.Draw();
    ASSERT_EQ(a, second.Draw());
    if (a != other.Draw()) ++differences;
  }
  // Two unrelated sequences over 20 faces agree about once in 20 draws, so about 950 of 1000
  // should differ; 800 leaves wide room.
  EXPECT_GT(differences, 800);
}

TEST(D20GeneratorTest, FixedSequenceForSeed42) {
  // Pinned: sessions replay rolls from the seed, so this must never change.
  D20Generator generator(42);
  std::vector<int> rolls;
  // Draw gives 0 to 19, so 1 is added to pin the faces as roll reports them.
  for (int i = 0; i < 12; ++i) rolls.push_back(generator.Draw() + 1);
  EXPECT_EQ(rolls, (std::vector<int>{3, 7, 15, 2, 15, 5, 18, 9, 17, 17, 18, 5}));
}

TEST(D20GeneratorTest, EveryValueEquallyLikely) {
  constexpr int kDraws = 400000;
  std::array<int, 20> counts{};
  // The seed is fixed, so the counts are the same on every run and the test cannot fail by chance.
  D20Generator generator(-7);
  for (int i = 0; i < kDraws; ++i) {
    const int value = generator.Draw();
    ASSERT_GE(value, 0);
    ASSERT_LT(value, 20);
    ++counts[static_cast<std::size_t>(value)];
  }
  double chi_square = 0;
  const double expected = kDraws / 20.0;
  // Each face is expected 400000 / 20 = 20000 times. A face drawn 20200 times adds 200 * 200 /
  // 20000 = 2 to the sum.
  for (const int count : counts) chi_square += (count - expected) * (count - expected) / expected;
  // 19 degrees of freedom: 43.8 is the 0.1% critical value.
  EXPECT_LT(chi_square, 43.8);
}

TEST(AccountTest, ModifierAndLevelTables) {
  struct Case {
    std::int64_t value;
    std::int64_t want;
  };
  // 9 shows the floor division: it differs from 10 by -1 and gives -1, where truncation would give
  // 0. 99 is held to the cap of 24.
  for (const Case c : {Case{0, -5},
                       {1, -5},
                       {8, -1},
                       {9, -1},
                       {10, 0},
                       {11, 0},
                       {12, 1},
                       {14, 2},
                       {24, 7},
                       {99, 7}}) {
    EXPECT_EQ(AttributeModifier(c.value), c.want) << c.value;
  }
  // Pairs on either side of a level start, such as 14 and 15, catch an off-by-one in the
  // comparison; 100000 and -5 lie beyond the table's ends.
  for (const Case c : {Case{0, 1},
                       {14, 1},
                       {15, 2},
                       {34, 2},
                       {35, 3},
                       {509, 12},
                       {510, 13},
                       {100000, 13},
                       {-5, 1}}) {
    EXPECT_EQ(LevelForXP(c.value), c.want) << c.value;
  }
}

TEST(AccountTest, ParseNonNegativeInt) {
  EXPECT_EQ(ParseNonNegativeInt(" 7 ").value(), 7);
  EXPECT_EQ(ParseNonNegativeInt("+3").value(), 3);
  EXPECT_EQ(ParseNonNegativeInt("0").value(), 0);
  // The last text is too large for int64 and must fail rather than saturate.
  for (const char* bad : {"-1", "x", "", "  ", "+-3", "3x", "1.5", "99999999999999999999"}) {
    auto parsed = ParseNonNegativeInt(bad);
    ASSERT_FALSE(parsed.has_value()) << bad;
    EXPECT_EQ(parsed.error().message(), "not a non-negative integer");
  }
}

TEST(AccountTest, TruncateDcSaturates) {
  EXPECT_EQ(TruncateDC(12.9), 12);
  EXPECT_EQ(TruncateDC(-12.9), -12);
  EXPECT_EQ(TruncateDC(1e300), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(TruncateDC(-1e300), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(TruncateDC(std::nan("")), 0);
}

TEST(AccountTest, NewAccountDefaultsOverridesAndDiscovered) {
  LiveAccount plain(Config{}, {});
  const AccountSnapshot snapshot = plain.snapshot();
  EXPECT_EQ(snapshot.SAN, 100);
  EXPECT_EQ(snapshot.SANMax, 100);
  EXPECT_EQ(snapshot.XP, 0);
  EXPECT_EQ(snapshot.Level, 1);
  EXPECT_EQ(snapshot.Attributes,
            (std::map<std::string, std::int64_t>{{"BOLD", 10}, {"SMART", 10}, {"SWEET", 10}}));

  Config config;
  // Names are trimmed and upper-cased, and 30 and -3 land on the limits 24 and 0. The discovered
  // charm must not reset the configured 15, wit gets the default and the empty name adds nothing.
  config.Attributes = {{" bold ", 30}, {"smart", -3}, {"CHARM", 15}};
  const std::vector<std::string> discovered = {"charm", "wit", ""};
  LiveAccount custom(config, discovered);
  EXPECT_EQ(custom.Attributes,
            (std::map<std::string, std::int64_t>{
                {"BOLD", 24}, {"CHARM", 15}, {"SMART", 0}, {"SWEET", 10}, {"WIT", 10}}));
}

TEST(AccountTest, SettlementsKeepSanInRange) {
  LiveAccount account(Config{}, {});
  // 10 - 15 would be -5, so SAN stops at 0; below, 98 + 5 stops at 100.
  account.SAN = 10;
  account.settleInitialFail();
  EXPECT_EQ(account.SAN, 0);
  EXPECT_EQ(account.XP, 1);
  account.SAN = 98;
  account.settleNaturalSuccess();
  EXPECT_EQ(account.SAN, 100);
  EXPECT_EQ(account.XP, 4);

  // SAN 40 before a brave choice: fail gives 25, a successful reroll 45.
  account.SAN = 40;
  account.settleInitialFail();
  EXPECT_EQ(account.SAN, 25);
  // The argument is the SAN before the choice; starting from the current 25 would give 30.
  account.settleRerollSuccess(40);
  EXPECT_EQ(account.SAN, 45);
  EXPECT_EQ(account.XP, 6);
  account.settleSafe();
  EXPECT_EQ(account.SAN, 45);
  EXPECT_EQ(account.XP, 7);
}

TEST(AccountTest, LevelUpRaisesPointsAndReminder) {
  LiveAccount account(Config{}, {});
  // Level 2 starts at 15, so the 3 XP of a natural success cross it.
  account.XP = 13;
  account.settleNaturalSuccess();
  EXPECT_EQ(account.XP, 16);
  EXPECT_EQ(account.Level, 2);
  EXPECT_EQ(account.UnspentAttributePoints, 3);
  EXPECT_TRUE(account.levelReminderPending);
  EXPECT_EQ(account.levelReminderFrom, 1);
  // A second level-up before the reminder is shown keeps the first level.
  account.addXP(30);
  EXPECT_EQ(account.Level, 3);
  EXPECT_EQ(account.UnspentAttributePoints, 6);
  EXPECT_EQ(account.levelReminderFrom, 1);
  // Several levels at once.
  account.addXP(1000);
  EXPECT_EQ(account.Level, 13);
  // Ten levels, from 3 to 13, add 30 points to the 6 already held.
  EXPECT_EQ(account.UnspentAttributePoints, 36);
}

TEST(AccountTest, RollGuaranteeFromTheFifthReroll) {
  LiveAccount account(Config{}, {});
  // BOLD is 10, so the bonus is 0 and no face reaches 30: each roll before the guarantee fails
  // whatever is drawn.
  for (std::int64_t reroll = 0; reroll < kGuaranteedReroll; ++reroll) {
    const CheckResult result = account.roll("bold", 30, reroll);
    EXPECT_FALSE(result.Success);
    EXPECT_FALSE(result.Guaranteed);
  }
  const CheckResult guaranteed = account.roll("bold", 30, 5);
  EXPECT_EQ(guaranteed.Roll, 20);
  EXPECT_EQ(guaranteed.Total, 20);
  EXPECT_EQ(guaranteed.Modifier, 0);
  EXPECT_EQ(guaranteed.DC, 30);
  EXPECT_EQ(guaranteed.Attr, "bold");
  EXPECT_TRUE(guaranteed.Success);
  EXPECT_TRUE(guaranteed.Guaranteed);

  // A reroll numbered 5 that succeeds by itself is not marked guaranteed.
  const CheckResult natural = account.roll("bold", -5, 5);
  EXPECT_TRUE(natural.Success);
  EXPECT_FALSE(natural.Guaranteed);

  // A huge DC neither overflows nor fails a guaranteed roll.
  const CheckResult huge = account.roll("bold", std::numeric_limits<std::int64_t>::max(), 9);
  EXPECT_TRUE(huge.Success);
  EXPECT_EQ(huge.Roll, 20);
  const CheckResult tiny = account.roll("bold", std::numeric_limits<std::int64_t>::min(), 0);
  EXPECT_TRUE(tiny.Success);
}

TEST(AccountTest, RollAddsAMissingAttributeAndUsesItsModifier) {
  Config config;
  config.Attributes = {{"BOLD", 14}};
  LiveAccount account(config, {});
  const CheckResult result = account.roll("Bold", 1, 0);
  EXPECT_EQ(result.AttrValue, 14);
  EXPECT_EQ(result.Modifier, 2);
  EXPECT_EQ(result.Total, result.Roll + 2);
  (void)account.roll(" charm ", 1, 0);
  // The roll itself stored the attribute, under its trimmed upper-case name and at the default.
  EXPECT_EQ(account.Attributes.at("CHARM"), 10);
}

TEST(AccountTest, RollsFollowTheSeed) {
  Config config;
  config.Seed = 99;
  LiveAccount first(config, {});
  LiveAccount second(config, {});
  for (int i = 0; i < 50; ++i) EXPECT_EQ(first.roll("bold", 11, 0), second.roll("bold", 11, 0));
}

TEST(AccountTest, Allocate) {
  struct Case {
    std::int64_t unspent;
    std::string input;
    std::string want;  // message or error
    std::int64_t bold_after;
    std::int64_t unspent_after;
  };
  // BOLD starts at 10 in each case, so BOLD=14 lands exactly on 24 and SMART=20 is the one to
  // break the cap. With 15 each both break it, and BOLD is named although SMART was typed first.
  // The two huge amounts would overflow if added plainly; the saturated sum is still more than 3.
  const Case cases[] = {
      {3, "BOLD=2, SMART=1", "Allocated 3 point(s); 0 remain", 12, 0},
      {3, "bold=1,BOLD=1", "Allocated 2 point(s); 1 remain", 12, 1},
      {3, "  Later ", "Kept 3 unspent attribute point(s)", 10, 3},
      {3, "KEEP", "Kept 3 unspent attribute point(s)", 10, 3},
      {3, "", "Kept 3 unspent attribute point(s)", 10, 3},
      {2, "BOLD=2 SMART=1", "allocation spends 3 points but only 2 are unspent", 10, 2},
      {30, "BOLD=20", "BOLD would exceed the attribute cap 24", 10, 30},
      {40, "BOLD=14 SMART=20", "SMART would exceed the attribute cap 24", 10, 40},
      {40, "SMART=15 BOLD=15", "BOLD would exceed the attribute cap 24", 10, 40},
      {3, "BOLD", "allocate as ATTR=N, for example BOLD=2 SMART=1, or type later", 10, 3},
      {3, "=2", "allocate as ATTR=N, for example BOLD=2 SMART=1, or type later", 10, 3},
      {3, "bold=-1", "BOLD must be a non-negative integer", 10, 3},
      {3, "bold=x", "BOLD must be a non-negative integer", 10, 3},
      {3, "luck=1", "unknown attribute \"LUCK\"; visible attributes: BOLD, SMART, SWEET", 10, 3},
      {3, "BOLD=9223372036854775807 BOLD=9223372036854775807",
       "allocation spends 9223372036854775807 points but only 3 are unspent", 10, 3},
  };
  for (const Case& c : cases) {
    LiveAccount account(Config{}, {});
    account.UnspentAttributePoints = c.unspent;
    // Taken after the unspent points are set, so the comparison below sees only what allocate did.
    // Equality also covers the private generator and forced outcome.
    const LiveAccount before = account;
    auto result = account.allocate(c.input);
    EXPECT_EQ(result ? *result : result.error().message(), c.want) << c.input;
    EXPECT_EQ(account.Attributes.at("BOLD"), c.bold_after) << c.input;
    EXPECT_EQ(account.UnspentAttributePoints, c.unspent_after) << c.input;
    if (!result) {
      EXPECT_EQ(account, before) << "a failed allocation changed the account";
    }
  }
}

TEST(AccountTest, SpendReviveAndSnapshotsAreCopies) {
  LiveAccount account(Config{}, {});
  // Set to 0 so that the 100 afterwards can only come from the revive.
  account.SAN = 0;
  account.spend("reroll", kRerollCost, "ep", "0003_ch");
  account.revive("ep", "episode-end");
  EXPECT_EQ(account.SAN, 100);
  EXPECT_EQ(account.MoonsSpent, 10);
  const AccountSnapshot snapshot = account.snapshot();
  ASSERT_EQ(snapshot.Spends.size(), 2u);
  EXPECT_EQ(snapshot.Spends[0], (Spend{"reroll", 2, "ep", "0003_ch"}));
  EXPECT_EQ(snapshot.Spends[1], (Spend{"revive", 8, "ep", "episode-end"}));
  // The live account changes after the snapshot, which must keep the old attribute value and its 2
  // entries even though the ledger's storage is shared.
  account.Attributes.Set("BOLD", 20);
  account.spend("reroll", 2, "ep", "x");
  EXPECT_EQ(snapshot.Attributes.at("BOLD"), 10);
  EXPECT_EQ(snapshot.Spends.size(), 2u);
}

}  // namespace
}  // namespace player

namespace player {
namespace {

TEST(SpendLedgerTest, CopiesNeverSeeLaterEntries) {
  SpendLedger live;
  live.push_back({"reroll", 2, "a", "c1"});
  const SpendLedger first = live;
  // live holds as many entries as the storage, so this one is added in place, while first still
  // counts 1.
  live.push_back({"reroll", 2, "a", "c2"});
  SpendLedger branch = first;  // behind the shared storage
  // branch counts 1 while the storage holds 2, so it moves to a storage of its own. Appending in
  // place would make c2 its second entry.
  branch.push_back({"revive", 8, "a", "end"});
  live.push_back({"revive", 8, "b", "x"});
  EXPECT_EQ(first, (std::vector<Spend>{{"reroll", 2, "a", "c1"}}));
  EXPECT_EQ(branch, (std::vector<Spend>{{"reroll", 2, "a", "c1"}, {"revive", 8, "a", "end"}}));
  EXPECT_EQ(live,
            (std::vector<Spend>{
                {"reroll", 2, "a", "c1"}, {"reroll", 2, "a", "c2"}, {"revive", 8, "b", "x"}}));
  EXPECT_EQ(live.size(), 3u);
  EXPECT_EQ(live.back().EpisodeID, "b");
  EXPECT_FALSE(first == live);
  EXPECT_TRUE(SpendLedger{} == SpendLedger{});
  EXPECT_TRUE(SpendLedger{}.empty());
  // Both temporaries borrow the same static empty vector, which is what makes their iterators
  // comparable.
  EXPECT_EQ(SpendLedger{}.begin(), SpendLedger{}.end());
}

}  // namespace
}  // namespace player

/*
 * Checks the identifier split and the delta parser against tables of inputs and expected results.
 * Each loop passes a row to the functions and streams the input text into the expectations, so a
 * failure shows which row broke.
 */
#include "emitter/episode_key.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace emitter {
namespace {

TEST(EpisodeKeyTest, SeqAndBranchKeyComeFromTheLastColon) {
  struct Case {
    std::string id;
    std::string branch_key;
    std::int64_t seq;
  };
  // The int64 limits parse as they are, while one past the maximum gives 0 instead of clamping. In
  // "a:b:07" the earlier colon stays in the branch key and the leading zero is dropped.
  const Case cases[] = {
      {"main:01", "main", 1},
      {"intro", "intro", 0},
      {"a:b:07", "a:b", 7},
      {"main:", "main", 0},
      {"main:x1", "main", 0},
      {"main:-3", "main", -3},
      {"main:+4", "main", 4},
      {"main:+-4", "main", 0},
      {"main:1.5", "main", 0},
      {"main:9223372036854775807", "main", std::numeric_limits<std::int64_t>::max()},
      {"main:-9223372036854775808", "main", std::numeric_limits<std::int64_t>::min()},
      {"main:9223372036854775808", "main", 0},
      {":5", "", 5},
      {"", "", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extractBranchKey(c.id), c.branch_key) << c.id;
    EXPECT_EQ(extractSeq(c.id), c.seq) << c.id;
  }
}

TEST(EpisodeKeyTest, DeltaReadsSignedNumbersAndFlagsNonNumbers) {
  struct Case {
    std::string text;
    std::int64_t value;
    bool valid;
  };
  // Out-of-range rows stay valid because clamping yields a nonzero value, unlike the sequence
  // parser, which turns the same overflow into 0.
  const Case cases[] = {
      {"+3", 3, true},
      {"-1", -1, true},
      {"7", 7, true},
      {"0", 0, true},
      {"+0", 0, true},
      {"-0", 0, true},
      {"007", 7, true},
      {"00", 0, false},  // zero, but not one of the three spellings of it
      {"x3", 0, false},
      {"", 0, false},
      {"+", 0, false},
      {"3x", 0, false},
      {"+99999999999999999999", std::numeric_limits<std::int64_t>::max(), true},
      {"-99999999999999999999", std::numeric_limits<std::int64_t>::min(), true},
      {"+9223372036854775808", std::numeric_limits<std::int64_t>::max(), true},
      {"\xd9\xa3", 0, false},  // a digit of another script
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
  for (const Case& c : cases) {
    const ParsedDelta delta = parseDelta(c.text);
    EXPECT_EQ(delta.value, c.value) << c.text;
    EXPECT_EQ(delta.valid, c.valid) << c.text;
  }
}

}  // namespace
}  // namespace emitter

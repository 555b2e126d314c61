/*
 * Pins the rounding and formatting rules of the clock helpers with fixed instants, so no test
 * depends on the current time.
 */
#include "record/clock.h"

#include "gtest/gtest.h"

namespace record {
namespace {

using namespace std::chrono;

TEST(FormatTimestampTest, FractionOnlyWhenNotZeroAndWithoutTrailingZeros) {
  struct Case {
    std::int64_t nanoseconds_since_epoch;
    std::string want;
  };
  const std::int64_t day = 86400LL * 1000000000LL;
  // The cases cover a zero fraction, trailing zeros, leading zeros that must stay, a time before
  // the epoch and a leap day.
  const Case cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {500000000, "1970-01-01T00:00:00.5Z"},
      {123456789, "1970-01-01T00:00:00.123456789Z"},
      {1000, "1970-01-01T00:00:00.000001Z"},
      {-1, "1969-12-31T23:59:59.999999999Z"},
      // 2024-02-29 is day 19782 since the epoch.
      {19782 * day + (23 * 3600 + 59 * 60 + 59) * 1000000000LL + 10000000,
       "2024-02-29T23:59:59.01Z"},
  };
  for (const Case& test : cases) {
    // The cast is needed because the tick of system_clock differs between platforms and need not
    // be a nanosecond.
    const system_clock::time_point time(
        duration_cast<system_clock::duration>(nanoseconds(test.nanoseconds_since_epoch)));
    EXPECT_EQ(FormatTimestamp(time), test.want) << test.nanoseconds_since_epoch;
  }
}

TEST(WholeMillisecondsTest, TruncatesTowardZero) {
  EXPECT_EQ(WholeMilliseconds(nanoseconds(999999)), 0);
  EXPECT_EQ(WholeMilliseconds(nanoseconds(1999999)), 1);
  EXPECT_EQ(WholeMilliseconds(milliseconds(1234)), 1234);
  // -1.5 ms gives -1; rounding down would give -2.
  EXPECT_EQ(WholeMilliseconds(nanoseconds(-1500000)), -1);
}

TEST(MillisecondsBetweenTest, UsesTheMonotonicReadingOnly) {
  Instant from{system_clock::time_point(hours(1000)), steady_clock::time_point(seconds(5))};
  // The wall clock went back an hour; the difference must not.
  Instant to{system_clock::time_point(hours(999)),
             steady_clock::time_point(seconds(5) + microseconds(2500))};
  // The monotonic readings are 2500 microseconds apart, truncated to 2 ms; the wall readings would
  // give -3600000.
  EXPECT_EQ(MillisecondsBetween(from, to), 2);
}

}  // namespace
}  // namespace record

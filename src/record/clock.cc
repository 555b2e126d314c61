/*
 * Reads the two clocks into an Instant, measures durations from the monotonic half, and renders
 * wall-clock times as UTC text. Formatting uses calendar arithmetic alone, so the local time zone
 * has no influence.
 */
#include "record/clock.h"

#include <cstdio>

namespace record {

Instant SystemClock::Now() const {
  return Instant{std::chrono::system_clock::now(), std::chrono::steady_clock::now()};
}

// The cast drops the remainder toward zero: 1999999 ns gives 1 and -1500000 ns gives -1.
std::int64_t WholeMilliseconds(std::chrono::nanoseconds duration) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

std::int64_t MillisecondsBetween(const Instant& from, const Instant& to) {
  return WholeMilliseconds(to.Monotonic - from.Monotonic);
}

std::string FormatTimestamp(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto nanoseconds_since_epoch = time_point_cast<nanoseconds>(time);
  // Rounding down, not toward zero, keeps times before 1970 right: -1 ns falls on 1969-12-31 with
  // a positive time of day, 23:59:59.999999999.
  const auto day = floor<days>(nanoseconds_since_epoch);
  const year_month_day date(day);
  const auto since_midnight = nanoseconds_since_epoch - day;
  const auto second_of_day = floor<seconds>(since_midnight);
  const hh_mm_ss<seconds> clock_time(second_of_day);
  const long long fraction = (since_midnight - second_of_day).count();

  char text[64];
  int length = std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lld",
                             static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                             static_cast<unsigned>(date.day()),
                             static_cast<long long>(clock_time.hours().count()),
                             static_cast<long long>(clock_time.minutes().count()),
                             static_cast<long long>(clock_time.seconds().count()));
  std::string out(text, static_cast<std::size_t>(length));
  // A nonzero fraction also guarantees that the trimming loop below stops at a digit before it
  // reaches the dot: 500000000 becomes ".500000000", then ".5".
  if (fraction != 0) {
    length = std::snprintf(text, sizeof text, ".%09lld", fraction);
    std::string digits(text, static_cast<std::size_t>(length));
    while (digits.back() == '0') digits.pop_back();
    out += digits;
  }
  out += 'Z';
  return out;
}

}  // namespace record

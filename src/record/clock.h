// Time as the trace records it: the wall clock for the timestamps it shows
// and a monotonic clock for every difference, so a clock adjustment during a
// run cannot make a duration negative.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace record {

struct Instant {
  std::chrono::system_clock::time_point Wall;
  std::chrono::steady_clock::time_point Monotonic;
};

// The clock a trace is recorded with; tests use a fake one.
class Clock {
 public:
  virtual ~Clock() = default;
  [[nodiscard]] virtual Instant Now() const = 0;
};

class SystemClock final : public Clock {
 public:
  [[nodiscard]] Instant Now() const override;
};

// Whole milliseconds, truncated toward zero.
[[nodiscard]] std::int64_t WholeMilliseconds(std::chrono::nanoseconds duration);

// Whole milliseconds from one instant to a later one, by the monotonic clock.
[[nodiscard]] std::int64_t MillisecondsBetween(const Instant& from, const Instant& to);

// UTC as "2006-01-02T15:04:05Z", with a dot and up to nine fraction digits
// (trailing zeros removed) only when the sub-second part is not zero.
[[nodiscard]] std::string FormatTimestamp(std::chrono::system_clock::time_point time);

}  // namespace record

// Texts derived from an episode identifier and from signed numbers as the
// author wrote them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace emitter {

// The identifier before its last ":", or the whole identifier without one.
std::string_view extractBranchKey(std::string_view episode_id);

// The decimal integer after the identifier's last ":" (optional sign); 0 when
// there is no ":", nothing after it, or the rest is not an in-range integer.
std::int64_t extractSeq(std::string_view episode_id);

struct ParsedDelta {
  std::int64_t value = 0;
  bool valid = true;  // false when the text was not read as a number
};

// An affection delta such as "+3": a decimal integer with an optional sign.
// Out-of-range numbers clamp to the largest value of their sign. A result of
// 0 from any text other than "0", "+0" or "-0" is reported as not valid.
ParsedDelta parseDelta(std::string_view text);

}  // namespace emitter

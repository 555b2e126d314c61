#include "emitter/episode_key.h"

#include <limits>

namespace emitter {

namespace {

enum class Overflow { kFail, kClamp };

// Decimal ASCII digits after one optional sign. Hand-written because
// std::from_chars rejects a leading "+".
std::optional<std::int64_t> parseSignedDecimal(std::string_view text, Overflow overflow) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Accumulate as a negative number so that the minimum value fits.
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  std::int64_t value = 0;
  bool out_of_range = false;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    if (out_of_range) continue;
    if (value < (kMin + digit) / 10) {
      out_of_range = true;
      continue;
    }
    value = value * 10 - digit;
  }
  if (!out_of_range && !negative && value == kMin) out_of_range = true;
  if (out_of_range) {
    if (overflow == Overflow::kFail) return std::nullopt;
    return negative ? kMin : std::numeric_limits<std::int64_t>::max();
  }
  return negative ? value : -value;
}

}  // namespace

std::string_view extractBranchKey(std::string_view episode_id) {
  const std::size_t colon = episode_id.rfind(':');
  if (colon == std::string_view::npos) return episode_id;
  return episode_id.substr(0, colon);
}

std::int64_t extractSeq(std::string_view episode_id) {
  const std::size_t colon = episode_id.rfind(':');
  if (colon == std::string_view::npos || colon + 1 == episode_id.size()) return 0;
  return parseSignedDecimal(episode_id.substr(colon + 1), Overflow::kFail).value_or(0);
}

ParsedDelta parseDelta(std::string_view text) {
  const std::int64_t value = parseSignedDecimal(text, Overflow::kClamp).value_or(0);
  if (value == 0 && text != "0" && text != "+0" && text != "-0") return {0, false};
  return {value, true};
}

}  // namespace emitter

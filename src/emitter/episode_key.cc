/*
 * Splits an episode identifier at its last colon and reads signed decimals, each function choosing
 * its own result for text that fails to parse.
 */
#include "emitter/episode_key.h"

#include "support/decimal.h"

namespace emitter {

std::string_view extractBranchKey(std::string_view episode_id) {
  const std::size_t colon = episode_id.rfind(':');
  if (colon == std::string_view::npos) return episode_id;
  return episode_id.substr(0, colon);
}

std::int64_t extractSeq(std::string_view episode_id) {
  const std::size_t colon = episode_id.rfind(':');
  // For "main:" the colon is at 4 and the size is 5, so 0 is returned without parsing.
  if (colon == std::string_view::npos || colon + 1 == episode_id.size()) return 0;
  return support::ParseSignedDecimal(episode_id.substr(colon + 1), support::Sign::kOptional,
                                     support::Overflow::kFail)
      .value_or(0);
}

ParsedDelta parseDelta(std::string_view text) {
  const std::int64_t value =
      support::ParseSignedDecimal(text, support::Sign::kOptional, support::Overflow::kClamp)
          .value_or(0);
  // A failed parse also arrives here as 0, so only the text can tell it from a real zero.
  if (value == 0 && text != "0" && text != "+0" && text != "-0") return {0, false};
  return {value, true};
}

}  // namespace emitter

// Signed decimal integers: ASCII digits after a sign, in the signed 64-bit
// range. The one parser for every such number the toolchain reads, with the
// choices that differ between readers spelled out by the caller.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/expected.h"

namespace support {

// Which leading sign the text may carry.
enum class Sign {
  kOptional,  // "5", "+5" or "-5"
  kRequired,  // "+5" or "-5": a change rather than a value
};

// What a value beyond the 64-bit range becomes.
enum class Overflow {
  kFail,   // an error (kOutOfRange)
  kClamp,  // the nearest bound
};

enum class DecimalError {
  kSyntax,      // empty, a sign in the wrong place, or a character that is not 0-9
  kOutOfRange,  // the digits are fine but the value does not fit
};

// The whole text must be the number: no spaces, no second sign, no digits
// of other scripts. A syntax error outranks an overflow.
[[nodiscard]] Expected<std::int64_t, DecimalError> ParseSignedDecimal(std::string_view text,
                                                                      Sign sign, Overflow overflow);

}  // namespace support

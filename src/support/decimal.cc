/*
 * Reads the number in one pass: the sign comes off first, the digits gather as an unsigned
 * magnitude, and the sign goes back on at the end. The magnitude is held to a bound that depends
 * on the sign, so the arithmetic never wraps. The overflow policy is applied only once the whole
 * text has proved to be digits.
 */
#include "support/decimal.h"

#include <limits>

namespace support {

Expected<std::int64_t, DecimalError> ParseSignedDecimal(std::string_view text, Sign sign,
                                                        Overflow overflow) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  } else if (sign == Sign::kRequired) {
    return Unexpected(DecimalError::kSyntax);
  }
  if (text.empty()) return Unexpected(DecimalError::kSyntax);

  // The magnitude of the most negative value is one more than the largest.
  const std::uint64_t limit =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
  std::uint64_t magnitude = 0;
  bool out_of_range = false;
  for (const char c : text) {
    if (c < '0' || c > '9') return Unexpected(DecimalError::kSyntax);
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests magnitude * 10 + digit > limit without computing it. For "9223372036854775808" the
    // last step compares 922337203685477580 with (limit - 8) / 10 = 922337203685477579, so the
    // value is out of range.
    if (out_of_range || magnitude > (limit - digit) / 10) {
      out_of_range = true;  // keep looking: a bad character later is a syntax error
    } else {
      magnitude = magnitude * 10 + digit;
    }
  }
  if (out_of_range) {
    switch (overflow) {
      case Overflow::kFail:
        return Unexpected(DecimalError::kOutOfRange);
      case Overflow::kClamp:
        return negative ? std::numeric_limits<std::int64_t>::min()
                        : std::numeric_limits<std::int64_t>::max();
    }
  }
  if (negative) {
    // A magnitude of 2^63 has no positive int64_t to negate, so it maps straight to the minimum.
    return magnitude == limit ? std::numeric_limits<std::int64_t>::min()
                              : -static_cast<std::int64_t>(magnitude);
  }
  return static_cast<std::int64_t>(magnitude);
}

}  // namespace support

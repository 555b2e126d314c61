#include "parser/integer.h"

#include <limits>

#include "support/quote.h"
#include "support/strings.h"

namespace parser {

support::Result<std::int64_t> ParseInteger(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) {
    return support::Fail(support::Cat("parsing ", support::Quote(text), ": invalid syntax"));
  }
  // The magnitude of the most negative value is one more than the largest.
  const std::uint64_t limit =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
  std::uint64_t magnitude = 0;
  bool out_of_range = false;
  for (const char c : digits) {
    if (c < '0' || c > '9') {
      return support::Fail(support::Cat("parsing ", support::Quote(text), ": invalid syntax"));
    }
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (magnitude > (limit - digit) / 10) {
      out_of_range = true;
    } else {
      magnitude = magnitude * 10 + digit;
    }
  }
  if (out_of_range) {
    return support::Fail(support::Cat("parsing ", support::Quote(text), ": value out of range"));
  }
  if (negative) {
    return magnitude == limit ? std::numeric_limits<std::int64_t>::min()
                              : -static_cast<std::int64_t>(magnitude);
  }
  return static_cast<std::int64_t>(magnitude);
}

}  // namespace parser

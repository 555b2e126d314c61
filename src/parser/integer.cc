/*
 * Turns a literal's text into a 64-bit value through support::ParseSignedDecimal and words that
 * call's error codes as messages quoting the text.
 */
#include "parser/integer.h"

#include "support/decimal.h"
#include "support/quote.h"
#include "support/strings.h"

namespace parser {

support::Result<std::int64_t> ParseInteger(std::string_view text, support::Sign sign) {
  const auto value = support::ParseSignedDecimal(text, sign, support::Overflow::kFail);
  if (value) return *value;
  switch (value.error()) {
    case support::DecimalError::kSyntax:
      break;
    case support::DecimalError::kOutOfRange:
      return support::Fail(support::Cat("parsing ", support::Quote(text), ": value out of range"));
  }
  // Reached by the break for kSyntax; "12x" gives: parsing "12x": invalid syntax.
  return support::Fail(support::Cat("parsing ", support::Quote(text), ": invalid syntax"));
}

}  // namespace parser

// Integer literals of the language: an optional sign and ASCII decimal
// digits, in the signed 64-bit range.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/decimal.h"
#include "support/result.h"

namespace parser {

// Fails on digits of other scripts (the lexer accepts any decimal digit)
// and on values out of range; the error text says which, e.g.
// parsing "99999999999999999999": value out of range.
[[nodiscard]] support::Result<std::int64_t> ParseInteger(std::string_view text, support::Sign sign);

}  // namespace parser

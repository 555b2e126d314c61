// Text rules shared by the whole engine: name normalisation and the reading
// of the reader's input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/strings.h"

namespace player {

// Flag, integer-variable, choice and attribute names are compared trimmed of
// Unicode white space and upper-cased (affection keys are only lower-cased).
std::string Normal(std::string_view name);
// The same rule for attribute names; kept apart because callers name it so.
std::string NormalAttr(std::string_view name);

// Responses are split into words at Unicode white space.
using support::Fields;

// A decimal integer with an optional leading sign and nothing else; absent
// when the text is not one or does not fit in 64 bits.
std::optional<std::int64_t> ParseDecimalInt(std::string_view text);

}  // namespace player

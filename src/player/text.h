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
std::string NormalAttribute(std::string_view name);

// Whether every byte is ASCII: such names and keys need no decoding.
bool IsAscii(std::string_view text);

// Responses are split into words at Unicode white space.
using support::Fields;

}  // namespace player

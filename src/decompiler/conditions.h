// Source text of EpisodeJSON condition and operand objects.
#pragma once

#include <string>

#include "json/reader.h"
#include "support/result.h"

namespace decompiler {

// A condition as written after "@if": flags bare, "check.<result>",
// "<option>.<result>", comparisons "left op right", and compounds wrapped
// in one pair of parentheses. Conditions the language cannot express fail.
[[nodiscard]] support::Result<std::string> conditionSource(const json::Value& condition);

// An operand: a literal number, a named value, "affection.<char>", or
// MAX(...)/MIN(...). An unknown kind is empty text.
[[nodiscard]] std::string operandSource(const json::Value& operand);

}  // namespace decompiler

// Lenient reading of EpisodeJSON members.
//
// Decompiling recovers what it can, so a member of the wrong type is not an
// error: it reads as empty (strings) or as no number. Keys match exactly.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "json/reader.h"

namespace decompiler {

// The member as text: a string, or a number's literal text; anything else
// (missing, null, boolean, array, object) is empty. The view lives as long
// as the document.
[[nodiscard]] std::string_view stringValue(const json::Value& object, std::string_view key);

// The member as a whole number: an integer literal exactly, any other number
// truncated toward zero (and held to the 64-bit range); nullopt for values
// that are not numbers.
[[nodiscard]] std::optional<std::int64_t> numberValue(const json::Value& object,
                                                      std::string_view key);

// numberValue, with 0 standing in for a missing number.
[[nodiscard]] std::int64_t numberOrZero(const json::Value& object, std::string_view key);

// The member when it is present and not null.
[[nodiscard]] std::optional<json::Value> presentValue(const json::Value& object,
                                                      std::string_view key);

}  // namespace decompiler

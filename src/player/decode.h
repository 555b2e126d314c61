// Reading story records out of raw JSON values.
//
// Keys are matched without regard to letter case, an exactly matching key
// being preferred (the last one when repeated); JSON null reads as the zero
// value, as a missing key does; any other value of the wrong JSON type is an
// error that names the key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "json/reader.h"
#include "player/step.h"
#include "support/result.h"

namespace player {

// Finds, in one pass over the members of object, the member each key selects.
// found[i] is left empty when no member matches keys[i]. object must be an
// object; keys must be distinct ignoring case and at most kMaxSelectedKeys.
void SelectMembers(const json::Value& object, std::span<const std::string_view> keys,
                   std::span<std::optional<json::Value>> found);

inline constexpr std::size_t kMaxSelectedKeys = 64;

// Fails unless value is an object or null.
[[nodiscard]] support::Status ExpectObject(const json::Value& value);

[[nodiscard]] support::Status ReadString(std::string_view key,
                                         const std::optional<json::Value>& value, std::string& out);
[[nodiscard]] support::Status ReadReal(std::string_view key,
                                       const std::optional<json::Value>& value, double& out);
[[nodiscard]] support::Status ReadInteger(std::string_view key,
                                          const std::optional<json::Value>& value,
                                          std::int64_t& out);
// An array of raw steps; null or missing gives an empty list.
[[nodiscard]] support::Status ReadRawList(std::string_view key,
                                          const std::optional<json::Value>& value, RawList& out);

// True for a missing value or JSON null: the "empty or null" test of raw values.
inline bool IsEmptyRaw(const std::optional<json::Value>& value) {
  return !value.has_value() || value->IsNull();
}

}  // namespace player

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

// A fixed list of ASCII record keys, indexed so that a member key is compared
// with the one or two keys that share its length and first and last letters
// rather than with every key: steps are decoded against 28 keys, once per
// step played. Build one per record type and keep it (static const).
class KeySet {
 public:
  // keys must be ASCII, distinct ignoring case, at most kMaxSelectedKeys, and
  // outlive the set.
  explicit KeySet(std::span<const std::string_view> keys);

  [[nodiscard]] std::size_t size() const { return keys_.size(); }

  // The key that member_key matches ignoring case, exact or not; npos for none.
  struct Match {
    std::size_t field;
    bool exact;
  };
  [[nodiscard]] Match Find(std::string_view member_key) const;

 private:
  static constexpr std::size_t kBuckets = 64;
  static std::size_t BucketOf(std::string_view key);

  std::span<const std::string_view> keys_;
  std::array<std::uint64_t, kBuckets> buckets_{};  // bit i: keys_[i] falls here
};

// SelectMembers with a prepared key set; the same selection.
void SelectMembers(const json::Value& object, const KeySet& keys,
                   std::span<std::optional<json::Value>> found);

// The same selection as member positions, for records with many keys of
// which a step uses few: bit i of the result is set when keys[i] matched,
// and then member[i] holds the position of the member it selects (entries
// of keys not found are left as they were).
[[nodiscard]] std::uint64_t SelectMemberPositions(const json::Value& object, const KeySet& keys,
                                                  std::span<std::uint32_t> member);

// Fails unless value is an object or null.
[[nodiscard]] support::Status ExpectObject(const json::Value& value);

[[nodiscard]] support::Status ReadString(std::string_view key,
                                         const std::optional<json::Value>& value, std::string& out);
// The same as a view into the value's document.
[[nodiscard]] support::Status ReadStringView(std::string_view key,
                                             const std::optional<json::Value>& value,
                                             std::string_view& out);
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

#include "player/decode.h"

#include <bit>
#include <bitset>

#include "player/text.h"
#include "support/strings.h"
#include "support/unicode.h"

namespace player {

namespace {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Under simple case folding an ASCII key can only match an ASCII field name
// letter for letter; other keys (the Kelvin sign folds to k) take the full rule.
bool KeyMatchesFold(std::string_view key, bool key_is_ascii, std::string_view field) {
  if (!key_is_ascii) return support::EqualFold(key, field);
  if (key.size() != field.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (AsciiLower(key[i]) != AsciiLower(field[i])) return false;
  }
  return true;
}

support::Status WrapKey(std::string_view key, const support::Error& error) {
  return support::Fail(error.Wrap(key));
}

}  // namespace

void SelectMembers(const json::Value& object, std::span<const std::string_view> keys,
                   std::span<std::optional<json::Value>> found) {
  std::bitset<kMaxSelectedKeys> exact;
  const std::size_t count = object.size();
  for (std::size_t member = 0; member < count; ++member) {
    const std::string_view key = object.KeyAt(member);
    const bool key_is_ascii = IsAscii(key);
    // The keys are distinct ignoring case, so a member matches at most one.
    const char first = key.empty() ? '\0' : AsciiLower(key.front());
    for (std::size_t field = 0; field < keys.size(); ++field) {
      const std::string_view want = keys[field];
      // Cheap rejection first: step objects are matched against 28 keys.
      if (key_is_ascii &&
          (key.size() != want.size() || (!key.empty() && first != AsciiLower(want.front())))) {
        continue;
      }
      if (key == want) {
        found[field] = object.ValueAt(member);
        exact.set(field);
        break;
      }
      if (KeyMatchesFold(key, key_is_ascii, want)) {
        if (!exact.test(field)) found[field] = object.ValueAt(member);
        break;
      }
    }
  }
}

KeySet::KeySet(std::span<const std::string_view> keys) : keys_(keys) {
  for (std::size_t field = 0; field < keys_.size() && field < kMaxSelectedKeys; ++field) {
    buckets_[BucketOf(keys_[field])] |= std::uint64_t{1} << field;
  }
}

std::size_t KeySet::BucketOf(std::string_view key) {
  if (key.empty()) return 0;
  const auto first = static_cast<unsigned char>(AsciiLower(key.front()));
  const auto last = static_cast<unsigned char>(AsciiLower(key.back()));
  return (key.size() * 7 + first * 3 + last) % kBuckets;
}

KeySet::Match KeySet::Find(std::string_view member_key) const {
  constexpr std::size_t kNone = std::string_view::npos;
  const std::uint64_t bucket = buckets_[BucketOf(member_key)];
  // Story keys are nearly always written exactly: try that first, inline (the
  // keys are a few bytes, too short for a library compare call to pay). An
  // exact match with an ASCII key means the member key is ASCII too.
  for (std::uint64_t candidates = bucket; candidates != 0; candidates &= candidates - 1) {
    const auto field = static_cast<std::size_t>(std::countr_zero(candidates));
    const std::string_view want = keys_[field];
    if (want.size() != member_key.size()) continue;
    std::size_t i = 0;
    while (i < want.size() && member_key[i] == want[i]) ++i;
    if (i == want.size()) return {field, true};
  }
  if (!IsAscii(member_key)) {
    // Simple case folding can match a non-ASCII key to an ASCII one (the
    // Kelvin sign folds to k): compare with every key.
    for (std::size_t field = 0; field < keys_.size(); ++field) {
      if (support::EqualFold(member_key, keys_[field])) return {field, false};
    }
    return {kNone, false};
  }
  for (std::uint64_t candidates = bucket; candidates != 0; candidates &= candidates - 1) {
    const auto field = static_cast<std::size_t>(std::countr_zero(candidates));
    if (KeyMatchesFold(member_key, true, keys_[field])) return {field, false};
  }
  return {kNone, false};
}

void SelectMembers(const json::Value& object, const KeySet& keys,
                   std::span<std::optional<json::Value>> found) {
  std::bitset<kMaxSelectedKeys> exact;
  const std::size_t count = object.size();
  for (std::size_t member = 0; member < count; ++member) {
    const KeySet::Match match = keys.Find(object.KeyAt(member));
    if (match.field == std::string_view::npos) continue;
    if (match.exact) {
      found[match.field] = object.ValueAt(member);
      exact.set(match.field);
    } else if (!exact.test(match.field)) {
      found[match.field] = object.ValueAt(member);
    }
  }
}

std::uint64_t SelectMemberPositions(const json::Value& object, const KeySet& keys,
                                    std::span<std::uint32_t> member) {
  std::uint64_t present = 0;
  std::uint64_t exact = 0;
  const std::size_t count = object.size();
  for (std::size_t position = 0; position < count; ++position) {
    const KeySet::Match match = keys.Find(object.KeyAt(position));
    if (match.field == std::string_view::npos) continue;
    const std::uint64_t bit = std::uint64_t{1} << match.field;
    if (match.exact) {
      exact |= bit;
    } else if ((exact & bit) != 0) {
      continue;
    }
    present |= bit;
    member[match.field] = static_cast<std::uint32_t>(position);
  }
  return present;
}

support::Status ExpectObject(const json::Value& value) {
  if (value.IsObject() || value.IsNull()) return {};
  return support::Fail(support::Cat("expected object, got ", json::TypeName(value.type())));
}

support::Status ReadString(std::string_view key, const std::optional<json::Value>& value,
                           std::string& out) {
  if (!value || value->IsNull()) return {};
  // GetString only for its error: a Result per string read costs on every step.
  if (!value->IsString()) return WrapKey(key, value->GetString().error());
  out.assign(value->AsString());
  return {};
}

support::Status ReadStringView(std::string_view key, const std::optional<json::Value>& value,
                               std::string_view& out) {
  if (!value || value->IsNull()) return {};
  if (!value->IsString()) return WrapKey(key, value->GetString().error());
  out = value->AsString();
  return {};
}

support::Status ReadReal(std::string_view key, const std::optional<json::Value>& value,
                         double& out) {
  if (!value || value->IsNull()) return {};
  auto number = value->GetDouble();
  if (!number) return WrapKey(key, number.error());
  out = *number;
  return {};
}

support::Status ReadInteger(std::string_view key, const std::optional<json::Value>& value,
                            std::int64_t& out) {
  if (!value || value->IsNull()) return {};
  auto number = value->GetInt();
  if (!number) return WrapKey(key, number.error());
  out = *number;
  return {};
}

support::Status ReadRawList(std::string_view key, const std::optional<json::Value>& value,
                            RawList& out) {
  if (!value || value->IsNull()) return {};
  if (!value->IsArray()) {
    return support::Fail(
        support::Cat(key, ": expected array, got ", json::TypeName(value->type())));
  }
  out = RawList::OfArray(*value);
  return {};
}

}  // namespace player

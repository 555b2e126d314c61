/*
 * Turns the raw JSON object of a story step into a typed Step, and supplies the list view that
 * steps use for their nested branches. DecodeStep finds the known keys in one pass, then reads
 * strings, numbers, messages, options and branches from what it found; lists of records go through
 * DecodeList with a decoder for one element. Branches stay raw: a RawList only points at them, and
 * the steps inside are not decoded here. Decoding stops at the first error, which gathers its path
 * of keys and indexes on the way out.
 */
#include "player/step.h"

#include <array>
#include <bit>
#include <cstdint>

#include "player/decode.h"
#include "support/strings.h"

namespace player {

using support::Cat;
using support::Fail;
using support::Result;
using support::Status;

// Any value that is not an array gives the empty list without an error, so a caller that must
// reject a wrong type has to check it first.
RawList RawList::OfArray(json::Value array) {
  RawList list;
  if (array.IsArray()) {
    list.value_ = array;
    list.size_ = array.size();
    list.shape_ = Shape::kArray;
  }
  return list;
}

// The value is not looked at: a null step still makes a list of size 1 whose one element is null.
RawList RawList::OfSingle(json::Value step) {
  RawList list;
  list.value_ = step;
  list.size_ = 1;
  list.shape_ = Shape::kSingle;
  return list;
}

// An array index is passed on without being compared with size_. A single step answers only index
// 0; anything else gives a default value.
json::Value RawList::operator[](std::size_t index) const {
  if (shape_ == Shape::kArray) return value_[index];
  if (shape_ == Shape::kSingle && index == 0) return value_;
  return json::Value();
}

namespace {

// An absent value and a present null are different here. Once both sides are known to agree on
// presence, testing left alone makes it sound to read right.
bool SameRaw(const std::optional<json::Value>& left, const std::optional<json::Value>& right) {
  if (left.has_value() != right.has_value()) return false;
  return !left || left->SameAs(*right);
}

}  // namespace

// Type is left out because decoding derives it from TypeName. A new field must be added by hand,
// unlike in Message and Option, whose comparisons are defaulted.
bool operator==(const Step& l, const Step& r) {
  return l.ID == r.ID && l.TypeName == r.TypeName && l.Name == r.Name && l.URL == r.URL &&
         l.StreamUID == r.StreamUID && l.Content == r.Content && l.Text == r.Text &&
         l.Character == r.Character && l.Look == r.Look && l.Transition == r.Transition &&
         l.BubbleType == r.BubbleType && l.Description == r.Description &&
         l.Direction == r.Direction && l.GameURL == r.GameURL && l.TrickType == r.TrickType &&
         l.Prompt == r.Prompt && l.Delta == r.Delta && l.Kind == r.Kind && l.Event == r.Event &&
         l.Op == r.Op && l.Value == r.Value && l.Achievement == r.Achievement &&
         l.Rarity == r.Rarity && l.Messages == r.Messages && l.Options == r.Options &&
         SameRaw(l.Condition, r.Condition) && l.Then == r.Then && SameRaw(l.Else, r.Else);
}

namespace {

// Wraps the error of one element of a list: "options[2]: text: ...".
support::Error ElementError(std::string_view key, std::size_t index, const support::Error& error) {
  return error.Wrap(Cat(key, "[", index, "]"));
}

Status DecodeMessage(const json::Value& raw, Message& message) {
  if (auto status = ExpectObject(raw); !status) return status;
  static constexpr std::array<std::string_view, 4> kKeys = {"character", "direction", "text",
                                                            "url"};
  // found[i] belongs to kKeys[i], so the order of the keys and the indexes used below must change
  // together.
  std::array<std::optional<json::Value>, kKeys.size()> found;
  static const KeySet kKeySet(kKeys);
  SelectMembers(raw, kKeySet, found);
  if (auto s = ReadString(kKeys[0], found[0], message.Character); !s) return s;
  if (auto s = ReadString(kKeys[1], found[1], message.Direction); !s) return s;
  if (auto s = ReadString(kKeys[2], found[2], message.Text); !s) return s;
  return ReadString(kKeys[3], found[3], message.URL);
}

Status DecodeCheck(const json::Value& raw, std::optional<Check>& check) {
  // A null check leaves the option without one, instead of giving it a Check with empty fields.
  if (raw.IsNull()) return {};
  if (auto status = ExpectObject(raw); !status) return status;
  static constexpr std::array<std::string_view, 2> kKeys = {"attr", "dc"};
  std::array<std::optional<json::Value>, kKeys.size()> found;
  static const KeySet kKeySet(kKeys);
  SelectMembers(raw, kKeySet, found);
  // Filled aside and moved over at the end, so a failure in either member leaves check absent.
  Check decoded;
  if (auto s = ReadString(kKeys[0], found[0], decoded.Attr); !s) return s;
  if (auto s = ReadReal(kKeys[1], found[1], decoded.DC); !s) return s;
  check = std::move(decoded);
  return {};
}

Status DecodeOption(const json::Value& raw, Option& option) {
  if (auto status = ExpectObject(raw); !status) return status;
  static constexpr std::array<std::string_view, 5> kKeys = {"id", "mode", "text", "check", "steps"};
  std::array<std::optional<json::Value>, kKeys.size()> found;
  static const KeySet kKeySet(kKeys);
  SelectMembers(raw, kKeySet, found);
  if (auto s = ReadString(kKeys[0], found[0], option.ID); !s) return s;
  if (auto s = ReadString(kKeys[1], found[1], option.Mode); !s) return s;
  if (auto s = ReadString(kKeys[2], found[2], option.Text); !s) return s;
  if (found[3]) {
    // Adds the member's own name to the path, so a bad dc in the third option reads "options[2]:
    // check: dc: ...".
    if (auto s = DecodeCheck(*found[3], option.Check); !s) return Fail(s.error().Wrap(kKeys[3]));
  }
  return ReadRawList(kKeys[4], found[4], option.Steps);
}

template <class Record, class DecodeOne>
Status DecodeList(std::string_view key, const json::Value& list, std::vector<Record>& out,
                  DecodeOne decode_one) {
  // Null is refused here too, which is why DecodeStep filters it out before calling.
  if (!list.IsArray()) {
    return Fail(Cat(key, ": expected array, got ", json::TypeName(list.type())));
  }
  // Elements are decoded in place, so out should arrive empty; after a failure it still holds the
  // earlier elements and perhaps a half-read one.
  out.resize(list.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (auto s = decode_one(list[i], out[i]); !s) return Fail(ElementError(key, i, s.error()));
  }
  return {};
}

// Each enumerator before the last is at once an index into kStepKeys and kStringFields and a bit
// number in the masks of DecodeStep.
enum StepKey : std::size_t {
  kId,
  kType,
  kName,
  kUrl,
  kStreamUid,
  kContent,
  kText,
  kCharacter,
  kLook,
  kTransition,
  kBubbleType,
  kDescription,
  kDirection,
  kGameUrl,
  kTrickType,
  kPrompt,
  kDelta,
  kKind,
  kEvent,
  kOp,
  kValue,
  kAchievementId,
  kRarity,
  kMessages,
  kOptions,
  kCondition,
  kThen,
  kElse,
  // Must stay last, as it sizes the tables, and must not pass 64, the number of bits in a mask.
  kStepKeyCount,
};

// Must follow the order of StepKey. A name too few would still compile and leave an empty key at
// the end.
constexpr std::array<std::string_view, kStepKeyCount> kStepKeys = {
    "id",          "type",           "name",      "url",      "streamUid",
    "content",     "text",           "character", "look",     "transition",
    "bubble_type", "description",    "direction", "game_url", "trick_type",
    "prompt",      "delta",          "kind",      "event",    "op",
    "value",       "achievement_id", "rarity",    "messages", "options",
    "condition",   "then",           "else",
};

// The string field each key reads into; none for the other keys.
constexpr std::array<std::string Step::*, kStepKeyCount> kStringFields = [] {
  // The braces start all entries as null, and the keys not assigned below (numbers, lists and raw
  // values) stay that way.
  std::array<std::string Step::*, kStepKeyCount> fields{};
  fields[kId] = &Step::ID;
  fields[kType] = &Step::TypeName;
  fields[kName] = &Step::Name;
  fields[kUrl] = &Step::URL;
  fields[kStreamUid] = &Step::StreamUID;
  fields[kContent] = &Step::Content;
  fields[kText] = &Step::Text;
  fields[kCharacter] = &Step::Character;
  fields[kLook] = &Step::Look;
  fields[kTransition] = &Step::Transition;
  fields[kBubbleType] = &Step::BubbleType;
  fields[kDescription] = &Step::Description;
  fields[kDirection] = &Step::Direction;
  fields[kGameUrl] = &Step::GameURL;
  fields[kTrickType] = &Step::TrickType;
  fields[kPrompt] = &Step::Prompt;
  fields[kKind] = &Step::Kind;
  fields[kEvent] = &Step::Event;
  fields[kOp] = &Step::Op;
  fields[kAchievementId] = &Step::Achievement;
  fields[kRarity] = &Step::Rarity;
  return fields;
}();

// Bit k is set when key k is a string: bit 15 for kPrompt is set, bit 16 for kDelta is clear.
constexpr std::uint64_t kStringFieldMask = [] {
  std::uint64_t mask = 0;
  for (std::size_t key = 0; key < kStepKeyCount; ++key) {
    if (kStringFields[key] != nullptr) mask |= std::uint64_t{1} << key;
  }
  return mask;
}();

}  // namespace

Result<Step> DecodeStep(const json::Value& raw) {
  Step step;
  if (auto status = DecodeStep(raw, step); !status) return Fail(status.error());
  return step;
}

// String fields whose keys are absent are not touched, so a reused step would keep old text. On
// failure the step is left partly filled.
Status DecodeStep(const json::Value& raw, Step& step) {
  if (auto status = ExpectObject(raw); !status) return status;
  static const KeySet kKeySet(kStepKeys);
  // Positions only: a step uses a few of its 28 keys, and clearing a value
  // slot for every key cost more than the lookups (entries for keys not
  // present are never read).
  std::array<std::uint32_t, kStepKeyCount> position;
  const std::uint64_t present = SelectMemberPositions(raw, kKeySet, position);
  const auto found = [&](StepKey key) -> std::optional<json::Value> {
    // This test must come before position is read, since the entry of an absent key is
    // uninitialised.
    if ((present & (std::uint64_t{1} << key)) == 0) return std::nullopt;
    return raw.ValueAt(position[key]);
  };

  // In key order, so the first bad key reported is the same as reading one by one.
  for (std::uint64_t strings = present & kStringFieldMask; strings != 0; strings &= strings - 1) {
    // Takes the lowest set bit, which the loop then clears. With id, type and text present, the
    // mask goes 67, 66, 64, 0 and visits keys 0, 1 and 6.
    const auto key = static_cast<StepKey>(std::countr_zero(strings));
    if (auto s = ReadString(kStepKeys[key], found(key), step.*kStringFields[key]); !s) return s;
  }
  // Has to follow the string loop, which fills TypeName.
  step.Type = episode::FindStepType(step.TypeName);
  if (auto s = ReadReal(kStepKeys[kDelta], found(kDelta), step.Delta); !s) return s;
  if (auto s = ReadReal(kStepKeys[kValue], found(kValue), step.Value); !s) return s;

  if (const auto messages_raw = found(kMessages); messages_raw && !messages_raw->IsNull()) {
    std::vector<Message> messages;
    if (auto s = DecodeList(kStepKeys[kMessages], *messages_raw, messages, DecodeMessage); !s) {
      return s;
    }
    // Set only after the whole list has decoded; an empty array still makes Messages present.
    step.Messages = std::move(messages);
  }
  // Unlike Messages, a missing, null or empty list all end as the same empty Options.
  if (const auto options_raw = found(kOptions); options_raw && !options_raw->IsNull()) {
    if (auto s = DecodeList(kStepKeys[kOptions], *options_raw, step.Options, DecodeOption); !s) {
      return s;
    }
  }
  // A null condition is kept as a present value, whereas a null else below is dropped.
  step.Condition = found(kCondition);
  if (auto s = ReadRawList(kStepKeys[kThen], found(kThen), step.Then); !s) return s;
  if (const auto otherwise = found(kElse); otherwise && !otherwise->IsNull()) step.Else = otherwise;
  return {};
}

}  // namespace player

// The player's view of one step object, decoded when play reaches it.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "episode/step_type.h"
#include "json/reader.h"
#include "support/result.h"

namespace player {

// A list of raw steps: a view of a JSON array, of one single raw step, or of
// nothing. Cheap to copy; valid while the bundle's documents live.
class RawList {
 public:
  RawList() = default;
  // An array value gives its elements; null gives nothing.
  static RawList OfArray(json::Value array);
  static RawList OfSingle(json::Value step);

  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  json::Value operator[](std::size_t index) const;
  // The node the list views and whether it is an array, a single step or
  // nothing: together they identify the list.
  [[nodiscard]] json::Value Source() const { return value_; }
  [[nodiscard]] int ShapeCode() const { return static_cast<int>(shape_); }
  [[nodiscard]] bool IsSingle() const { return shape_ == Shape::kSingle; }

  friend bool operator==(const RawList& left, const RawList& right) {
    return left.shape_ == right.shape_ && left.value_.SameAs(right.value_);
  }

 private:
  enum class Shape { kEmpty, kArray, kSingle };
  json::Value value_;
  // Counted when the list is made: the array node lies in the document,
  // and reading it again at every push was a cache miss into a large story.
  std::size_t size_ = 0;
  Shape shape_ = Shape::kEmpty;
};

struct Message {
  std::string Character;
  std::string Direction;
  std::string Text;
  std::string URL;

  friend bool operator==(const Message&, const Message&) = default;
};

struct Check {
  std::string Attr;
  double DC = 0;  // truncated toward zero wherever it is rolled

  friend bool operator==(const Check&, const Check&) = default;
};

struct Option {
  std::string ID;
  std::string Mode;  // "brave" marks a brave option, anything else is safe
  std::string Text;
  std::optional<player::Check> Check;
  RawList Steps;  // the option's branch

  friend bool operator==(const Option&, const Option&) = default;
};

struct Step {
  std::string ID;
  std::string TypeName;  // the "type" member as written
  // Decoded once from TypeName; absent for a name outside the step table.
  std::optional<episode::StepType> Type;
  std::string Name;
  std::string URL;
  std::string StreamUID;
  std::string Content;
  std::string Text;
  std::string Character;
  std::string Look;
  std::string Transition;
  std::string BubbleType;
  std::string Description;
  std::string Direction;
  std::string GameURL;
  std::string TrickType;
  std::string Prompt;
  double Delta = 0;
  std::string Kind;
  std::string Event;
  std::string Op;
  double Value = 0;
  std::string Achievement;
  std::string Rarity;
  // Absent when the step has no "messages" list (or it is null); an empty
  // list is kept apart from that because the two are shown differently.
  std::optional<std::vector<Message>> Messages;
  std::vector<Option> Options;
  std::optional<json::Value> Condition;  // absent when the key is missing
  RawList Then;
  std::optional<json::Value> Else;  // absent when missing or null

  // Field by field; raw values are equal when they are the same document node.
  friend bool operator==(const Step& left, const Step& right);
};

// Equal when both are absent or their records are equal.
template <class T>
bool SameContent(const std::shared_ptr<const T>& left, const std::shared_ptr<const T>& right) {
  if (left == right) return true;
  return left != nullptr && right != nullptr && *left == *right;
}

// Decodes a raw step. JSON null decodes as an empty step, as it does for
// every record of the story format; a value of the wrong JSON type is an error
// naming the key ("seq: expected integer, got string").
[[nodiscard]] support::Result<Step> DecodeStep(const json::Value& raw);
// The same into a default-constructed step (spares moving the record out).
[[nodiscard]] support::Status DecodeStep(const json::Value& raw, Step& step);

}  // namespace player

// The record a player keeps of one step: what taking it does.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "episode/step_type.h"
#include "json/reader.h"
#include "player/moment.h"
#include "player/record_link.h"
#include "player/step.h"
#include "support/result.h"

namespace player {

// What taking one step does, decoded once. The records of one list of
// steps lie side by side in the order they are played (see StepList): a
// long story played through visits thousands of them, and reading them in
// order from one block is what lets the processor fetch them ahead.
enum class StepAction : std::uint8_t {
  kGroup,        // a concurrent group: its steps play as if they stood in its place
  kLines,        // shows its lines and nothing more
  kWait,         // waits for the reader: step holds the whole record
  kIf,           // pushes the branch its condition picks
  kAffection,    // adds number to the affection of key
  kButterfly,    // records key
  kAchievement,  // unlocks key
  kSignalMark,   // sets the flag key
  kSignalInt,    // applies op and number to the integer variable key
};

class StepList;
struct ConditionRecord;  // condition_record.h

// The records of a list a record leads to.
using ListLink = RecordLink<StepList>;

// What an if step keeps: few steps are ifs, so it lies apart from the record.
struct IfBranches {
  std::string id;
  std::optional<json::Value> condition;  // absent when the key is missing
  RawList then;
  std::optional<json::Value> otherwise;  // absent when missing or null
  RawList otherwiseSteps;                // otherwise as a list: its array, or it alone
  ListLink thenList;
  ListLink otherwiseList;
  RecordLink<ConditionRecord> conditionRecord;
};

struct StepRecord {
  json::Value raw;  // the step as written
  // A decoding error, reported at every visit; null for a step that decoded.
  std::unique_ptr<const support::Error> error;
  StepAction action = StepAction::kLines;
  std::optional<episode::StepType> type;
  char op = 0;  // signals: '+', '-', '=', or 0 for an operator that does nothing
  double number = 0;
  // Shown when the step is taken: lines [firstLine, firstLine + lineCount)
  // of the list's lines.
  std::uint32_t firstLine = 0;
  std::uint32_t lineCount = 0;
  std::string key;                             // normalised as the action reads it
  std::shared_ptr<const Step> step;            // kWait only
  std::unique_ptr<const IfBranches> branches;  // kIf only
  ListLink group;                              // kGroup only
};

// The record of a decoded step (consume.cc); the lines it shows are added
// to lines.
[[nodiscard]] StepRecord RecordStep(Step&& step, std::vector<Line>& lines);

// A display line of a list, its texts in the list's text.
struct LineText {
  LineKind kind = LineKind::kNarrator;
  std::uint32_t textOffset = 0;
  std::uint32_t textLength = 0;
  std::uint32_t urlOffset = 0;
  std::uint32_t urlLength = 0;
};

// The records of a run of steps of one list, in order, decoded together,
// with the texts of their lines in one block. Each keeps its own error, so
// a malformed step still fails only when play reaches it.
struct StepBlock {
  std::vector<StepRecord> records;
  std::vector<LineText> lines;
  std::string text;

  // The lines of a record as a moment shows them, added to out.
  void AppendLines(const StepRecord& record, std::vector<Line>& out) const;
};

// The records of steps [begin, end) of a list, and of a list of one step.
[[nodiscard]] StepBlock RecordSteps(const RawList& steps, std::size_t begin, std::size_t end);
[[nodiscard]] StepBlock RecordOneStep(const json::Value& raw);

// The records of one list's steps, decoded a block at a time when play first
// reaches a step of the block: a list is walked in order, so the records
// come side by side in that order, and a long list is never decoded all at
// once (the first episode of a large story may hold most of its steps).
// Safe from any thread.
class StepList {
 public:
  explicit StepList(const RawList& steps);
  ~StepList();
  StepList(StepList&& other) noexcept = default;
  StepList& operator=(StepList&&) = delete;

  [[nodiscard]] std::size_t size() const { return steps_.size(); }
  [[nodiscard]] const RawList& Steps() const { return steps_; }

  struct Entry {
    const StepRecord* record;
    const StepBlock* block;  // holds the record and its lines
  };
  // index below size().
  [[nodiscard]] Entry At(std::size_t index) const;

 private:
  static constexpr std::size_t kBlockSteps = 64;
  [[nodiscard]] std::size_t blockCount() const {
    return (steps_.size() + kBlockSteps - 1) / kBlockSteps;
  }

  RawList steps_;
  std::unique_ptr<std::atomic<const StepBlock*>[]> blocks_;
};

}  // namespace player

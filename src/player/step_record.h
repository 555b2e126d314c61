// The record a player keeps of one step: what taking it does.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "episode/step_type.h"
#include "json/reader.h"
#include "player/moment.h"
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

// What an if step keeps: few steps are ifs, so it lies apart from the record.
struct IfBranches {
  std::string id;
  std::optional<json::Value> condition;  // absent when the key is missing
  RawList then;
  std::optional<json::Value> otherwise;  // absent when missing or null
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

// The records of the steps of one list, in order, decoded together when the
// list is first entered, with the texts of their lines in one block. Each
// keeps its own error, so a malformed step still fails only when play
// reaches it.
struct StepList {
  std::vector<StepRecord> records;
  std::vector<LineText> lines;
  std::string text;

  // The lines of a record as a moment shows them, added to out.
  void AppendLines(const StepRecord& record, std::vector<Line>& out) const;
};

// The records of the steps of a list, and of a list of one step.
[[nodiscard]] StepList RecordSteps(const RawList& steps);
[[nodiscard]] StepList RecordOneStep(const json::Value& raw);

}  // namespace player

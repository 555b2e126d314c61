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

struct StepRecord {
  json::Value raw;         // the step as written
  support::Status status;  // a decoding error, reported at every visit
  StepAction action = StepAction::kLines;
  std::optional<episode::StepType> type;
  std::vector<Line> lines;  // shown when the step is taken
  std::string key;          // normalised as the action reads it
  double number = 0;
  char op = 0;  // signals: '+', '-', '=', or 0 for an operator that does nothing
  std::shared_ptr<const Step> step;  // kWait only
  // kIf only.
  std::string id;
  std::optional<json::Value> condition;
  RawList then;
  std::optional<json::Value> otherwise;
};

// The record of a decoded step (consume.cc).
[[nodiscard]] StepRecord RecordStep(Step&& step);

// The records of the steps of one list, in order, decoded together when the
// list is first entered. Each keeps its own error, so a malformed step
// still fails only when play reaches it.
struct StepList {
  std::vector<StepRecord> records;
};

}  // namespace player

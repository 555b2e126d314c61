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

// What taking one step does, decoded once: small, because a long story
// played through visits thousands of them and their records must stay in
// the processor's caches as well as the document did.
enum class StepAction : std::uint8_t {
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

}  // namespace player

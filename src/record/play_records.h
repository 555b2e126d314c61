// The final step of a play run: the receipt, then the trace, written
// atomically whatever the outcome, with write failures joined to the run's
// own error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/player.h"
#include "record/clock.h"
#include "record/trace.h"
#include "support/result.h"

namespace record {

struct PlayRecordRequest {
  std::string ReceiptPath;  // empty: no receipt
  std::string TracePath;    // empty: no trace
  std::int64_t Seed = 0;
  const player::Player* Player = nullptr;             // null until the player exists
  const experienceTraceRecorder* Recorder = nullptr;  // required with a trace path
  const Clock* TraceClock = nullptr;                  // reads the trace's finish time
};

// Writes what the request asks for and returns the command's error: the
// run's error (if any) followed by "write receipt: ..." and "write trace: ..."
// for the writes that failed, one per line. The run's error alone comes back
// unchanged, identity included.
[[nodiscard]] support::Status finishPlayRun(const PlayRecordRequest& request,
                                            const support::Status& run_result);

// Joins errors into one whose text is theirs, one per line, in order; it
// keeps the identity of the first error that has one.
[[nodiscard]] support::Status joinErrors(const std::vector<support::Error>& errors);

}  // namespace record

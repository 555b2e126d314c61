// What a play run leaves behind besides its terminal output: the play
// receipt and the experience trace, both written by the run's final step,
// however the run ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "player/player.h"
#include "player/visible.h"
#include "record/trace.h"
#include "support/result.h"

namespace talewick {

struct RunRecordPaths {
  std::string receipt;  // empty: no receipt
  std::string trace;    // empty: no trace

  [[nodiscard]] bool any() const { return !receipt.empty() || !trace.empty(); }
};

// When the play command started, after its option checks: the monotonic
// clock for durations, the wall clock for timestamps.
struct RunStart {
  std::chrono::steady_clock::time_point monotonic;
  std::chrono::system_clock::time_point wall;
};

// Armed by the play command once its options are checked. The play command
// calls, in this order: Observer() for the play loop, MarkPrepared() once
// the player exists, and Finish() exactly once on every way out.
class RunRecords {
 public:
  RunRecords(RunRecordPaths paths, RunStart start);
  ~RunRecords();
  RunRecords(const RunRecords&) = delete;
  RunRecords& operator=(const RunRecords&) = delete;

  // The observer the play loop reports to: the trace recorder when a trace
  // is requested, otherwise none (null).
  [[nodiscard]] player::CUIObserver* Observer();

  // The player is ready: the trace's preparation time ends here.
  void MarkPrepared();

  // The final step. Writes the receipt, then the trace, and returns the
  // run's own error (if any) joined with the write failures, one per line;
  // a lone run error keeps its identity. `player` is null when the run
  // ended before the player was created.
  [[nodiscard]] support::Status Finish(std::int64_t seed, const player::Player* player,
                                       support::Status run);

 private:
  RunRecordPaths paths_;
  RunStart start_;
  record::SystemClock clock_;
  // Present only when a trace is requested.
  std::unique_ptr<record::experienceTraceRecorder> recorder_;
};

}  // namespace talewick

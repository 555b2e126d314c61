/*
 * Connects a play run to the code that writes its records. A trace recorder is created only when a
 * trace path is given, and its absence is what the other methods test or pass on as null. Finish
 * gathers paths, seed, player, recorder and clock into one request.
 */
#include "run_records.h"

#include "record/play_records.h"

namespace talewick {

RunRecords::RunRecords(RunRecordPaths paths, RunStart start)
    : paths_(std::move(paths)), start_(start) {
  if (!paths_.trace.empty()) {
    recorder_ = std::make_unique<record::experienceTraceRecorder>(
        clock_, record::Instant{start_.wall, start_.monotonic});
  }
}

RunRecords::~RunRecords() = default;

player::CUIObserver* RunRecords::Observer() { return recorder_.get(); }

void RunRecords::MarkPrepared() {
  if (recorder_) recorder_->SetPreparedAfter(recorder_->Elapsed());
}

support::Status RunRecords::Finish(std::int64_t seed, const player::Player* player,
                                   support::Status run) {
  // The request borrows the player, the recorder and the clock as plain pointers, so they must
  // stay alive until finishPlayRun returns.
  record::PlayRecordRequest request;
  request.ReceiptPath = paths_.receipt;
  request.TracePath = paths_.trace;
  request.Seed = seed;
  request.Player = player;
  request.Recorder = recorder_.get();
  request.TraceClock = &clock_;
  return record::finishPlayRun(request, run);
}

}  // namespace talewick

#include "record/play_records.h"

#include <optional>

#include "record/atomic_file.h"
#include "record/receipt.h"

namespace record {

support::Status joinErrors(const std::vector<support::Error>& errors) {
  if (errors.empty()) return {};
  if (errors.size() == 1) return support::Fail(errors.front());
  std::string text;
  support::ErrorId id = support::ErrorId::kNone;
  for (const support::Error& error : errors) {
    if (!text.empty()) text += '\n';
    text += error.message();
    if (id == support::ErrorId::kNone) id = error.id();
  }
  return support::Fail(std::move(text), id);
}

support::Status finishPlayRun(const PlayRecordRequest& request, const support::Status& run_result) {
  std::vector<support::Error> errors;
  const support::Error* run_error = nullptr;
  if (!run_result) {
    errors.push_back(run_result.error());
    run_error = &run_result.error();
  }
  std::optional<player::ExperienceSnapshot> experience;
  if (request.Player != nullptr) experience = request.Player->Experience();

  if (!request.ReceiptPath.empty()) {
    const playReceipt receipt = newPlayReceipt(request.Seed, experience, run_error);
    if (auto written = writePlayReceipt(request.ReceiptPath, receipt); !written) {
      errors.push_back(written.error().Wrap("write receipt"));
    }
  }
  if (!request.TracePath.empty() && request.Recorder != nullptr && request.TraceClock != nullptr) {
    // Taken after the receipt is written, so the trace's finish is the later.
    const Instant finished_at = request.TraceClock->Now();
    const experienceTrace trace =
        newExperienceTrace(request.Seed, experience, run_error, *request.Recorder, finished_at);
    if (auto written = writeAtomicJSON(request.TracePath, trace); !written) {
      errors.push_back(written.error().Wrap("write trace"));
    }
  }
  return joinErrors(errors);
}

}  // namespace record

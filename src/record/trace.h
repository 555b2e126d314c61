// The experience trace: a local review record of exactly what the player was
// shown and typed during one play run, with timings, and nothing beyond the
// path actually played.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/writer.h"
#include "player/moment.h"
#include "player/visible.h"
#include "record/clock.h"
#include "record/identity.h"
#include "record/receipt.h"
#include "support/result.h"

namespace record {

inline constexpr std::string_view kContentBoundary = "experienced_path_only";
inline constexpr std::string_view kStoragePolicy = "local_review_evidence_do_not_upload_by_default";

struct experienceTraceTiming {
  std::string StartedAt;
  std::string FinishedAt;
  std::int64_t PreparationMS = 0;
  std::int64_t DurationMS = 0;
};

struct experienceTraceMetrics {
  std::int64_t Moments = 0;
  std::int64_t Inputs = 0;
  std::int64_t RejectedInputs = 0;
  std::int64_t NarrationLines = 0;
  std::int64_t DialogueLines = 0;
  std::int64_t MessageLines = 0;
  std::int64_t ChoicePrompts = 0;
  std::int64_t Checks = 0;
  std::int64_t Rerolls = 0;
  std::int64_t Pauses = 0;
  std::int64_t CGs = 0;
  std::int64_t CGPreviewsAvailable = 0;
  std::int64_t AudioCues = 0;
  std::int64_t AudioPreviewsAvailable = 0;
  std::int64_t Minigames = 0;
  std::int64_t MinigamePreviewsAvailable = 0;
  std::int64_t Tricks = 0;
  std::int64_t MaxPlayerDwellMS = 0;

  friend bool operator==(const experienceTraceMetrics&, const experienceTraceMetrics&) = default;
};

struct experienceTraceAction {
  player::CUIAction Action;
  std::int64_t SubmittedAfterMS = 0;

  friend bool operator==(const experienceTraceAction&, const experienceTraceAction&) = default;
};

struct experienceTraceEvent {
  std::int64_t Sequence = 0;
  std::int64_t RevealedAfterMS = 0;
  std::int64_t DwellMS = 0;  // to the last accepted input; left out when 0
  player::VisibleMoment Moment;
  std::vector<experienceTraceAction> Actions;  // left out when empty

  friend bool operator==(const experienceTraceEvent&, const experienceTraceEvent&) = default;
};

struct experienceTrace {
  std::int64_t SchemaVersion = kSchemaVersion;
  receiptConsumer Consumer;
  std::string SourceKind{kSourceKindAdHoc};
  std::string ContentBoundary{kContentBoundary};
  std::string StoragePolicy{kStoragePolicy};
  std::int64_t Seed = 0;
  experienceTraceTiming Timing;
  experienceTraceMetrics Metrics;
  std::optional<std::vector<experienceTraceEvent>> Events;  // null when none was shown
  player::TerminalExperience Terminal;
  receiptFinalStats FinalStats;
};

// Collects the trace while the terminal loop runs; it only grows.
class experienceTraceRecorder final : public player::CUIObserver {
 public:
  // clock must outlive the recorder.
  experienceTraceRecorder(const Clock& clock, Instant started_at)
      : clock_(clock), startedAt_(started_at) {}

  void Moment(std::int64_t sequence, const player::VisibleMoment& moment) override;
  void Action(std::int64_t sequence, const player::CUIAction& action) override;

  // Called by the play command once the player is ready.
  void SetPreparedAfter(std::chrono::nanoseconds duration) { preparedAfter_ = duration; }
  // Now minus the start, by the monotonic clock.
  [[nodiscard]] std::chrono::nanoseconds Elapsed() const;

  [[nodiscard]] const Instant& StartedAt() const { return startedAt_; }
  [[nodiscard]] std::chrono::nanoseconds PreparedAfter() const { return preparedAfter_; }
  [[nodiscard]] const std::vector<experienceTraceEvent>& Events() const { return events_; }

 private:
  const Clock& clock_;
  Instant startedAt_;
  std::chrono::nanoseconds preparedAfter_{0};
  std::vector<experienceTraceEvent> events_;
};

[[nodiscard]] experienceTraceMetrics summarizeExperienceTrace(
    const std::vector<experienceTraceEvent>& events);

// The trace of a run; experience and run_error as for newPlayReceipt.
[[nodiscard]] experienceTrace newExperienceTrace(
    std::int64_t seed, const std::optional<player::ExperienceSnapshot>& experience,
    const support::Error* run_error, const experienceTraceRecorder& recorder,
    const Instant& finished_at);

void writeJSON(json::Writer& writer, const experienceTraceMetrics& metrics);
void writeJSON(json::Writer& writer, const experienceTraceEvent& event);
void writeJSON(json::Writer& writer, const experienceTrace& trace);

}  // namespace record

/*
 * Gathers timed events during a run and turns them into one summarised trace that can be written
 * as JSON. The recorder takes in moments and the inputs typed at them, and pairs the two by
 * sequence number, so a moment has to be recorded before its actions. At the end
 * newExperienceTrace copies the recorder's events, derives the counters from them and settles the
 * final status. The writeJSON overloads then nest, the whole trace calling those for its metrics
 * and events.
 */
#include "record/trace.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "player/moment.h"

namespace record {

using player::LineKind;
using player::LineKindName;
using player::MomentKind;
using player::MomentKindName;

// Reads the clock anew on each call and uses the monotonic time, so a wall clock adjusted during
// play does not stretch or shrink the timings.
std::chrono::nanoseconds experienceTraceRecorder::Elapsed() const {
  return clock_.Now().Monotonic - startedAt_.Monotonic;
}

// Appends an event whose dwell stays 0 and whose action list stays empty until Action finds it by
// this sequence number.
void experienceTraceRecorder::Moment(std::int64_t sequence, const player::VisibleMoment& moment) {
  experienceTraceEvent event;
  event.Sequence = sequence;
  event.RevealedAfterMS = WholeMilliseconds(Elapsed());
  event.Moment = moment;
  events_.push_back(std::move(event));
}

// Searches from the newest event backwards, so if a sequence number was recorded twice the later
// event gets the action. An action whose number matches no event is dropped.
void experienceTraceRecorder::Action(std::int64_t sequence, const player::CUIAction& action) {
  for (auto event = events_.rbegin(); event != events_.rend(); ++event) {
    if (event->Sequence != sequence) continue;
    // One reading serves both the action and the dwell, so in the record dwell is exactly
    // submitted minus revealed: revealed at 10 and accepted at 190 gives 180.
    const std::int64_t now = WholeMilliseconds(Elapsed());
    event->Actions.push_back(experienceTraceAction{action, now});
    // A rejected input leaves the dwell alone, while a further accepted one overwrites it.
    if (action.Accepted) event->DwellMS = now - event->RevealedAfterMS;
    return;
  }
}

// Kinds are compared as exact strings, and a line or moment of a kind not listed here raises no
// counter of its own, though its event still counts in Moments. An empty list gives all zeros.
experienceTraceMetrics summarizeExperienceTrace(const std::vector<experienceTraceEvent>& events) {
  experienceTraceMetrics metrics;
  metrics.Moments = static_cast<std::int64_t>(events.size());
  for (const experienceTraceEvent& event : events) {
    metrics.MaxPlayerDwellMS = std::max(metrics.MaxPlayerDwellMS, event.DwellMS);
    for (const experienceTraceAction& action : event.Actions) {
      ++metrics.Inputs;
      if (!action.Action.Accepted) ++metrics.RejectedInputs;
    }
    for (const player::VisibleLine& line : event.Moment.Lines) {
      const std::string_view kind = line.Kind;
      if (kind == LineKindName(LineKind::kNarrator) ||
          kind == LineKindName(LineKind::kInnerThought)) {
        ++metrics.NarrationLines;
      } else if (kind == LineKindName(LineKind::kDialogue)) {
        ++metrics.DialogueLines;
      } else if (kind == LineKindName(LineKind::kMessage)) {
        ++metrics.MessageLines;
      } else if (kind == LineKindName(LineKind::kAudio)) {
        ++metrics.AudioCues;
        if (line.PreviewURLAvailable) ++metrics.AudioPreviewsAvailable;
      }
    }
    const player::VisibleMoment& moment = event.Moment;
    const std::string_view kind = moment.Kind;
    if (kind == MomentKindName(MomentKind::kChoice)) {
      ++metrics.ChoicePrompts;
    } else if (kind == MomentKindName(MomentKind::kCheck)) {
      ++metrics.Checks;
      // Counts check moments that had a reroll, not the rerolls themselves: a check with Reroll 2
      // adds 1.
      if (moment.Check && moment.Check->Reroll > 0) ++metrics.Rerolls;
    } else if (kind == MomentKindName(MomentKind::kPause)) {
      ++metrics.Pauses;
    } else if (kind == MomentKindName(MomentKind::kTrick)) {
      ++metrics.Tricks;
    } else if (kind == MomentKindName(MomentKind::kCg)) {
      ++metrics.CGs;
      // A preview and a stream on the same moment add 1 together, not 2.
      if (moment.CGPreviewAvailable || moment.CGStreamAvailable) ++metrics.CGPreviewsAvailable;
    } else if (kind == MomentKindName(MomentKind::kMinigame)) {
      ++metrics.Minigames;
      if (moment.MinigamePreviewAvailable) ++metrics.MinigamePreviewsAvailable;
    }
  }
  return metrics;
}

// The status is settled in three steps whose order matters: failed by default, then whatever the
// experience reports, then the run error, which overrides both. With neither an experience nor an
// error it stays failed, and the final stats keep their defaults.
experienceTrace newExperienceTrace(std::int64_t seed,
                                   const std::optional<player::ExperienceSnapshot>& experience,
                                   const support::Error* run_error,
                                   const experienceTraceRecorder& recorder,
                                   const Instant& finished_at) {
  experienceTrace trace;
  trace.Consumer = consumerIdentity();
  trace.Seed = seed;
  trace.Terminal.Status = kStatusFailed;
  trace.Timing = experienceTraceTiming{
      .StartedAt = FormatTimestamp(recorder.StartedAt().Wall),
      .FinishedAt = FormatTimestamp(finished_at.Wall),
      .PreparationMS = WholeMilliseconds(recorder.PreparedAfter()),
      .DurationMS = MillisecondsBetween(recorder.StartedAt(), finished_at),
  };
  trace.Events = nullWhenEmpty(recorder.Events());
  // This replaces the whole Terminal value, status included, so the run error has to be applied
  // after it.
  if (experience) {
    trace.Terminal = experience->Terminal;
    trace.FinalStats = finalStatsOf(experience->FinalAccount);
  }
  if (run_error != nullptr) trace.Terminal.Status = statusForRunError(*run_error);
  trace.Metrics = summarizeExperienceTrace(recorder.Events());
  return trace;
}

// The table order is the order of the members in the output. Zero counters are written too, so the
// set of keys is the same for every trace.
void writeJSON(json::Writer& writer, const experienceTraceMetrics& metrics) {
  const std::pair<std::string_view, std::int64_t> counters[] = {
      {"moments", metrics.Moments},
      {"inputs", metrics.Inputs},
      {"rejected_inputs", metrics.RejectedInputs},
      {"narration_lines", metrics.NarrationLines},
      {"dialogue_lines", metrics.DialogueLines},
      {"message_lines", metrics.MessageLines},
      {"choice_prompts", metrics.ChoicePrompts},
      {"checks", metrics.Checks},
      {"rerolls", metrics.Rerolls},
      {"pauses", metrics.Pauses},
      {"cgs", metrics.CGs},
      {"cg_previews_available", metrics.CGPreviewsAvailable},
      {"audio_cues", metrics.AudioCues},
      {"audio_previews_available", metrics.AudioPreviewsAvailable},
      {"minigames", metrics.Minigames},
      {"minigame_previews_available", metrics.MinigamePreviewsAvailable},
      {"tricks", metrics.Tricks},
      {"max_player_dwell_ms", metrics.MaxPlayerDwellMS},
  };
  writer.BeginObject();
  for (const auto& [key, value] : counters) {
    writer.IntMember(key, value);
  }
  writer.EndObject();
}

void writeJSON(json::Writer& writer, const experienceTraceEvent& event) {
  writer.BeginObject();
  writer.IntMember("sequence", event.Sequence);
  writer.IntMember("revealed_after_ms", event.RevealedAfterMS);
  // A dwell of 0 leaves the key out, so an unanswered moment and one answered within the same
  // millisecond look alike here; the actions list tells them apart.
  writer.OptionalIntMember("dwell_ms", event.DwellMS);
  writer.Key("moment");
  player::WriteVisibleMoment(writer, event.Moment);
  if (!event.Actions.empty()) {
    writer.Key("actions");
    writer.BeginArray();
    for (const experienceTraceAction& action : event.Actions) {
      writer.BeginObject();
      // Writes its members into the object already open, so the submission time lands beside them
      // rather than one level deeper.
      player::WriteActionMembers(writer, action.Action);
      writer.IntMember("submitted_after_ms", action.SubmittedAfterMS);
      writer.EndObject();
    }
    writer.EndArray();
  }
  writer.EndObject();
}

void writeJSON(json::Writer& writer, const experienceTrace& trace) {
  writer.BeginObject();
  writer.IntMember("schema_version", trace.SchemaVersion);
  writer.Key("consumer");
  writeJSON(writer, trace.Consumer);
  writer.StringMember("source_kind", trace.SourceKind);
  writer.StringMember("content_boundary", trace.ContentBoundary);
  writer.StringMember("storage_policy", trace.StoragePolicy);
  writer.IntMember("seed", trace.Seed);
  writer.Key("timing");
  writer.BeginObject();
  writer.StringMember("started_at", trace.Timing.StartedAt);
  writer.StringMember("finished_at", trace.Timing.FinishedAt);
  writer.IntMember("preparation_ms", trace.Timing.PreparationMS);
  writer.IntMember("duration_ms", trace.Timing.DurationMS);
  writer.EndObject();
  writer.Key("metrics");
  writeJSON(writer, trace.Metrics);
  writer.Key("events");
  // A run that showed no moment has "events": null, not an empty array, and readers of the file
  // must accept both forms.
  if (trace.Events) {
    writer.BeginArray();
    for (const experienceTraceEvent& event : *trace.Events) writeJSON(writer, event);
    writer.EndArray();
  } else {
    writer.Null();
  }
  writer.Key("terminal");
  writeJSON(writer, trace.Terminal);
  writer.Key("final_stats");
  writeJSON(writer, trace.FinalStats);
  writer.EndObject();
}

}  // namespace record

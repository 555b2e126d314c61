/*
 * Drives the recorder with a hand-moved clock and checks the events, the counters and the exact
 * JSON that come out. The first tests cover how actions are matched to moments and how dwell is
 * measured and rounded, the next one feeds hand-made events straight to the summary, and the last
 * two build whole traces, one from a failed run without moments and one from a run the player
 * quit. The recorder holds a reference to the fake clock, so each Advance shows in its next
 * reading. The expected JSON is compared as full text, so member order and indentation count as
 * well.
 */
#include "record/trace.h"

#include "gtest/gtest.h"

namespace record {
namespace {

using namespace std::chrono;

// A clock that stands still until the test moves it.
class FakeClock : public Clock {
 public:
  // The two readings start from unrelated points, so code that mixed wall and monotonic time would
  // give wildly wrong durations.
  Instant Now() const override { return now; }
  // Moves both readings by the same step. The cast is needed because the system clock's tick may
  // be coarser than a nanosecond, and such a conversion is not implicit.
  void Advance(nanoseconds step) {
    now.Wall += duration_cast<system_clock::duration>(step);
    now.Monotonic += step;
  }
  Instant now{system_clock::time_point(seconds(1700000000)), steady_clock::time_point(hours(5))};
};

// Lines, account and the optional parts keep their defaults, so a test sets only what it is about.
player::VisibleMoment momentOf(std::string kind) {
  player::VisibleMoment moment;
  moment.Kind = std::move(kind);
  moment.EpisodeID = "ep:1";
  return moment;
}

// The four values are the input, whether it was accepted, the error text and whether it stopped
// the run.
player::CUIAction accepted(std::string input) { return {std::move(input), true, "", false}; }
player::CUIAction rejected(std::string input) {
  return {std::move(input), false, "unknown choice", false};
}

// Inputs fall at 110, 160, 190.5 and 590.5 ms after the start, against a moment revealed at 10 ms.
TEST(TraceRecorderTest, DwellIsMeasuredToTheLastAcceptedInputOnly) {
  FakeClock clock;
  experienceTraceRecorder recorder(clock, clock.Now());
  clock.Advance(milliseconds(10));
  recorder.Moment(1, momentOf("choice"));
  clock.Advance(milliseconds(100));
  recorder.Action(1, rejected("9"));
  clock.Advance(milliseconds(50));
  recorder.Action(1, rejected("x"));
  // The half millisecond checks the rounding: 190.5 ms is recorded as 190, so the dwell is 190 -
  // 10 = 180.
  clock.Advance(microseconds(30500));
  recorder.Action(1, accepted("1"));
  clock.Advance(milliseconds(400));
  recorder.Action(1, rejected("late"));  // never moves the dwell

  ASSERT_EQ(recorder.Events().size(), 1u);
  const experienceTraceEvent& event = recorder.Events()[0];
  EXPECT_EQ(event.RevealedAfterMS, 10);
  EXPECT_EQ(event.DwellMS, 180);
  ASSERT_EQ(event.Actions.size(), 4u);
  EXPECT_EQ(event.Actions[0].SubmittedAfterMS, 110);
  EXPECT_EQ(event.Actions[2].SubmittedAfterMS, 190);
  EXPECT_EQ(event.Actions[3].SubmittedAfterMS, 590);

  // All four inputs count, the late one included, and the three rejected ones are counted again
  // separately.
  const experienceTraceMetrics metrics = summarizeExperienceTrace(recorder.Events());
  EXPECT_EQ(metrics.Inputs, 4);
  EXPECT_EQ(metrics.RejectedInputs, 3);
  EXPECT_EQ(metrics.MaxPlayerDwellMS, 180);
}

// Sequence 1 is answered after moment 2 was shown, so the backward search has to pass over the
// newer event instead of simply taking the last one.
TEST(TraceRecorderTest, ActionsFindTheNewestEventWithTheirSequence) {
  FakeClock clock;
  experienceTraceRecorder recorder(clock, clock.Now());
  recorder.Moment(1, momentOf("pause"));
  recorder.Moment(2, momentOf("pause"));
  recorder.Action(7, accepted(""));  // no such moment: ignored
  clock.Advance(milliseconds(3));
  recorder.Action(1, accepted("late answer"));
  ASSERT_EQ(recorder.Events().size(), 2u);
  EXPECT_EQ(recorder.Events()[0].Actions.size(), 1u);
  EXPECT_EQ(recorder.Events()[0].DwellMS, 3);
  EXPECT_TRUE(recorder.Events()[1].Actions.empty());
}

// At 999 microseconds the time is cut down to 0 ms, not rounded up to 1. The dwell is then 0 and
// its key is left out, while the submission time is a plain member and is written even as 0.
TEST(TraceRecorderTest, AnswerWithinTheFirstMillisecondWritesNoDwell) {
  FakeClock clock;
  experienceTraceRecorder recorder(clock, clock.Now());
  recorder.Moment(1, momentOf("pause"));
  clock.Advance(microseconds(999));
  recorder.Action(1, accepted(""));
  json::Writer writer;
  writeJSON(writer, recorder.Events()[0]);
  EXPECT_EQ(writer.str().find("dwell_ms"), std::string::npos) << writer.str();
  EXPECT_NE(writer.str().find("\"submitted_after_ms\": 0"), std::string::npos);
}

TEST(SummarizeTest, CountsLinesAndMomentsByKind) {
  // Builds a moment from pairs of line kind and audio preview flag; the text is the same
  // throughout because the summary does not look at it.
  auto withLines = [](std::string kind, std::vector<std::pair<std::string, bool>> lines) {
    player::VisibleMoment moment = momentOf(std::move(kind));
    for (auto& [line_kind, preview] : lines) {
      moment.Lines.push_back({line_kind, "text", "", preview});
    }
    return moment;
  };
  // Nine events, of which eight have a kind with its own counter; the "end" moment raises only
  // Moments. In the first event, "stage" has its preview flag set but is not audio, so it must not
  // count as an available preview, and "Narrator" fails the exact, case-sensitive match. That
  // leaves 2 narration lines and 2 audio cues, one of them with a preview.
  std::vector<experienceTraceEvent> events(9);
  // "you" names an older step type, never a line kind: not counted.
  events[0].Moment = withLines("pause", {{"you", false},
                                         {"narrator", false},
                                         {"inner_thought", false},
                                         {"dialogue", false},
                                         {"message", false},
                                         {"audio", true},
                                         {"audio", false},
                                         {"stage", true},
                                         {"Narrator", false}});
  events[1].Moment = momentOf("choice");
  events[2].Moment = momentOf("check");
  // A check that is present but has no reroll, so Checks becomes 2 while Rerolls stays at 1.
  events[2].Moment.Check.emplace();
  events[3].Moment = momentOf("check");
  events[3].Moment.Check.emplace().Reroll = 2;
  events[4].Moment = momentOf("cg");
  // A stream alone, without a preview, is enough to count as available.
  events[4].Moment.CGStreamAvailable = true;
  events[5].Moment = momentOf("cg");
  events[6].Moment = momentOf("minigame");
  events[6].Moment.MinigamePreviewAvailable = true;
  events[7].Moment = momentOf("trick");
  events[8].Moment = momentOf("end");
  // The longest dwell sits before a shorter one, so a summary that kept the last value would give
  // 12 instead of 77.
  events[3].DwellMS = 77;
  events[5].DwellMS = 12;

  // Inputs and RejectedInputs stay 0 because no event carries an action, and the comparison covers
  // every field.
  experienceTraceMetrics want;
  want.Moments = 9;
  want.NarrationLines = 2;
  want.DialogueLines = 1;
  want.MessageLines = 1;
  want.AudioCues = 2;
  want.AudioPreviewsAvailable = 1;
  want.ChoicePrompts = 1;
  want.Checks = 2;
  want.Rerolls = 1;
  want.Pauses = 1;
  want.CGs = 2;
  want.CGPreviewsAvailable = 1;
  want.Minigames = 1;
  want.MinigamePreviewsAvailable = 1;
  want.Tricks = 1;
  want.MaxPlayerDwellMS = 77;
  EXPECT_EQ(summarizeExperienceTrace(events), want);
}

// With no experience and an ordinary error the status is failed and the final stats are all zero.
// SetPreparedAfter is not called, so the preparation time keeps its initial 0.
TEST(ExperienceTraceTest, RunWithoutMomentsWritesNullEventsAndNoPreparation) {
  FakeClock clock;
  // A fractional start shows how timestamps are written: 20.25 s plus 1.5007 s gives 21.7507,
  // without trailing zeros. The duration, by contrast, drops its 0.7 ms and becomes 1500.
  clock.now.Wall = system_clock::time_point(seconds(1700000000) + milliseconds(250));
  experienceTraceRecorder recorder(clock, clock.Now());
  clock.Advance(milliseconds(1500) + microseconds(700));
  const support::Error error("load x.ds: no such file or directory");
  const experienceTrace trace = newExperienceTrace(9, std::nullopt, &error, recorder, clock.Now());
  json::Writer writer;
  writeJSON(writer, trace);
  // The identity is spliced into the expected text, so the test does not depend on a particular
  // version or commit.
  const receiptConsumer consumer = consumerIdentity();
  EXPECT_EQ(writer.str(),
            "{\n"
            "  \"schema_version\": 1,\n"
            "  \"consumer\": {\n"
            "    \"version\": \"" +
                consumer.Version + "\",\n    \"commit\": \"" + consumer.Commit +
                "\"\n"
                "  },\n"
                "  \"source_kind\": \"ad_hoc_bundle\",\n"
                "  \"content_boundary\": \"experienced_path_only\",\n"
                "  \"storage_policy\": \"local_review_evidence_do_not_upload_by_default\",\n"
                "  \"seed\": 9,\n"
                "  \"timing\": {\n"
                "    \"started_at\": \"2023-11-14T22:13:20.25Z\",\n"
                "    \"finished_at\": \"2023-11-14T22:13:21.7507Z\",\n"
                "    \"preparation_ms\": 0,\n"
                "    \"duration_ms\": 1500\n"
                "  },\n"
                "  \"metrics\": {\n"
                "    \"moments\": 0,\n"
                "    \"inputs\": 0,\n"
                "    \"rejected_inputs\": 0,\n"
                "    \"narration_lines\": 0,\n"
                "    \"dialogue_lines\": 0,\n"
                "    \"message_lines\": 0,\n"
                "    \"choice_prompts\": 0,\n"
                "    \"checks\": 0,\n"
                "    \"rerolls\": 0,\n"
                "    \"pauses\": 0,\n"
                "    \"cgs\": 0,\n"
                "    \"cg_previews_available\": 0,\n"
                "    \"audio_cues\": 0,\n"
                "    \"audio_previews_available\": 0,\n"
                "    \"minigames\": 0,\n"
                "    \"minigame_previews_available\": 0,\n"
                "    \"tricks\": 0,\n"
                "    \"max_player_dwell_ms\": 0\n"
                "  },\n"
                "  \"events\": null,\n"
                "  \"terminal\": {\n"
                "    \"status\": \"failed\"\n"
                "  },\n"
                "  \"final_stats\": {\n"
                "    \"san\": 0,\n"
                "    \"san_max\": 0,\n"
                "    \"xp\": 0,\n"
                "    \"level\": 0,\n"
                "    \"unspent_attribute_points\": 0,\n"
                "    \"moons_spent\": 0,\n"
                "    \"spend_count\": 0\n"
                "  }\n"
                "}");
}

// The moment appears at 20 ms and "q" arrives at 25, so the dwell is 5: a quit is an accepted
// input and ends the wait like any other.
TEST(ExperienceTraceTest, QuitEventCarriesAStoppedActionAndTheAbortedStatus) {
  FakeClock clock;
  experienceTraceRecorder recorder(clock, clock.Now());
  clock.Advance(milliseconds(20));
  recorder.SetPreparedAfter(recorder.Elapsed());
  recorder.Moment(1, momentOf("pause"));
  clock.Advance(milliseconds(5));
  recorder.Action(1, player::CUIAction{"q", true, "", true});

  player::ExperienceSnapshot experience;
  experience.VisitedEpisodeIDs = {"ep:1"};
  experience.FinalAccount.SAN = 100;
  // The error's id is what makes the status aborted, where the plain error in the test above gives
  // failed. It also overrides the status held in the snapshot.
  const support::Error stopped("playthrough stopped by player",
                               support::ErrorId::kPlaythroughStopped);
  const experienceTrace trace = newExperienceTrace(1, experience, &stopped, recorder, clock.Now());
  EXPECT_EQ(trace.Terminal.Status, "aborted");
  EXPECT_EQ(trace.Timing.PreparationMS, 20);
  // The final stats come from the snapshot's account, not from the last moment, whose own account
  // is still all zeros in the JSON below.
  EXPECT_EQ(trace.FinalStats.SAN, 100);
  ASSERT_TRUE(trace.Events.has_value());
  json::Writer writer;
  writeJSON(writer, (*trace.Events)[0]);
  // An empty lines list is written as [], unlike an empty actions list, which would be left out.
  // The stopped flag appears next to the submission time in the same object.
  EXPECT_EQ(writer.str(),
            "{\n"
            "  \"sequence\": 1,\n"
            "  \"revealed_after_ms\": 20,\n"
            "  \"dwell_ms\": 5,\n"
            "  \"moment\": {\n"
            "    \"kind\": \"pause\",\n"
            "    \"episode_id\": \"ep:1\",\n"
            "    \"lines\": [],\n"
            "    \"account\": {\n"
            "      \"san\": 0,\n"
            "      \"san_max\": 0,\n"
            "      \"xp\": 0,\n"
            "      \"level\": 0,\n"
            "      \"unspent_attribute_points\": 0,\n"
            "      \"moons_spent\": 0\n"
            "    }\n"
            "  },\n"
            "  \"actions\": [\n"
            "    {\n"
            "      \"input\": \"q\",\n"
            "      \"accepted\": true,\n"
            "      \"stopped\": true,\n"
            "      \"submitted_after_ms\": 25\n"
            "    }\n"
            "  ]\n"
            "}");
}

}  // namespace
}  // namespace record

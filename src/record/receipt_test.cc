#include "record/receipt.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "gtest/gtest.h"
#include "record/play_records.h"
#include "temp_dir.h"

namespace record {
namespace {

namespace fs = std::filesystem;

std::string toJSON(const playReceipt& receipt) {
  json::Writer writer;
  writeJSON(writer, receipt);
  return writer.Take();
}

std::string consumerJSON() {
  const receiptConsumer consumer = consumerIdentity();
  return "  \"consumer\": {\n    \"version\": \"" + consumer.Version + "\",\n    \"commit\": \"" +
         consumer.Commit + "\"\n  },\n";
}

player::ExperienceSnapshot twoEpisodeRun() {
  player::ExperienceSnapshot experience;
  experience.VisitedEpisodeIDs = {"ep:1", "ep:2"};
  experience.Transitions = {{"ep:1", "ep:2"}};
  experience.Choices = {{"ep:1", "brave_door", "fail"}};
  experience.Terminal = {"completed", "ep:2", "good_end", ""};
  experience.FinalAccount.SAN = 88;
  experience.FinalAccount.SANMax = 100;
  experience.FinalAccount.XP = 17;
  experience.FinalAccount.Level = 2;
  experience.FinalAccount.UnspentAttributePoints = 3;
  experience.FinalAccount.MoonsSpent = 4;
  experience.FinalAccount.Spends = {{"reroll", 2, "ep:1", "c1"}, {"reroll", 2, "ep:1", "c1"}};
  return experience;
}

TEST(PlayReceiptTest, RunThatFailedBeforeAPlayerExisted) {
  const support::Error error("load story.ds: no such file or directory");
  EXPECT_EQ(toJSON(newPlayReceipt(7, std::nullopt, &error)),
            "{\n"
            "  \"schema_version\": 1,\n" +
                consumerJSON() +
                "  \"source_kind\": \"ad_hoc_bundle\",\n"
                "  \"acceptance\": \"ad_hoc\",\n"
                "  \"seed\": 7,\n"
                "  \"visited_episode_ids\": null,\n"
                "  \"transitions\": [],\n"
                "  \"choices\": [],\n"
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

TEST(PlayReceiptTest, CrossedGateToCompletionPassesContinuity) {
  const playReceipt receipt = newPlayReceipt(-3, twoEpisodeRun(), nullptr);
  EXPECT_EQ(toJSON(receipt),
            "{\n"
            "  \"schema_version\": 1,\n" +
                consumerJSON() +
                "  \"source_kind\": \"ad_hoc_bundle\",\n"
                "  \"acceptance\": \"LOCAL_CONTINUITY_PASS\",\n"
                "  \"seed\": -3,\n"
                "  \"visited_episode_ids\": [\n"
                "    \"ep:1\",\n"
                "    \"ep:2\"\n"
                "  ],\n"
                "  \"transitions\": [\n"
                "    {\n"
                "      \"from\": \"ep:1\",\n"
                "      \"to\": \"ep:2\"\n"
                "    }\n"
                "  ],\n"
                "  \"choices\": [\n"
                "    {\n"
                "      \"episode_id\": \"ep:1\",\n"
                "      \"option_id\": \"brave_door\",\n"
                "      \"result\": \"fail\"\n"
                "    }\n"
                "  ],\n"
                "  \"terminal\": {\n"
                "    \"status\": \"completed\",\n"
                "    \"episode_id\": \"ep:2\",\n"
                "    \"end_type\": \"good_end\"\n"
                "  },\n"
                "  \"final_stats\": {\n"
                "    \"san\": 88,\n"
                "    \"san_max\": 100,\n"
                "    \"xp\": 17,\n"
                "    \"level\": 2,\n"
                "    \"unspent_attribute_points\": 3,\n"
                "    \"moons_spent\": 4,\n"
                "    \"spend_count\": 2\n"
                "  }\n"
                "}");
}

TEST(PlayReceiptTest, SingleEpisodeWithoutChoicesWritesNullLists) {
  player::ExperienceSnapshot experience;
  experience.VisitedEpisodeIDs = {"ep:1"};
  experience.Terminal = {"completed", "ep:1", "complete", ""};
  const playReceipt receipt = newPlayReceipt(42, experience, nullptr);
  EXPECT_EQ(receipt.Acceptance, "ad_hoc");
  EXPECT_FALSE(receipt.Transitions.has_value());
  EXPECT_FALSE(receipt.Choices.has_value());
  const std::string text = toJSON(receipt);
  EXPECT_NE(text.find("\"transitions\": null,\n  \"choices\": null,"), std::string::npos) << text;
}

TEST(PlayReceiptTest, RunErrorsDecideAbortedOrFailedAndKeepTheTerminalDetails) {
  struct Case {
    support::Error error;
    std::string want_status;
  };
  const Case cases[] = {
      {support::Error("playthrough stopped by player", support::ErrorId::kPlaythroughStopped),
       "aborted"},
      {support::Error("input closed before the story ended", support::ErrorId::kInputClosed)
           .Wrap("play"),
       "aborted"},
      {support::Error("evaluate gate: unknown operator"), "failed"},
  };
  for (const Case& test : cases) {
    const playReceipt receipt = newPlayReceipt(1, twoEpisodeRun(), &test.error);
    EXPECT_EQ(receipt.Terminal.Status, test.want_status) << test.error.message();
    EXPECT_EQ(receipt.Terminal.EpisodeID, "ep:2");
    EXPECT_EQ(receipt.Terminal.EndType, "good_end");
    EXPECT_EQ(receipt.Acceptance, "ad_hoc");  // even though the path would pass
  }
}

TEST(ContinuityTest, NeedsCompletionTwoEpisodesAndATransition) {
  struct Case {
    std::string status;
    std::vector<std::string> visited;
    bool transition;
    bool want;
  };
  const Case cases[] = {
      {"completed", {"a", "b"}, true, true},
      {"completed", {"a", "a"}, true, true},  // ids are not compared
      {"slice_completed", {"a", "b"}, true, false},
      {"missing_target", {"a", "b"}, true, false},
      {"completed", {"a"}, true, false},
      {"completed", {"a", "b"}, false, false},
  };
  for (const Case& test : cases) {
    player::ExperienceSnapshot experience;
    experience.Terminal.Status = test.status;
    experience.VisitedEpisodeIDs = test.visited;
    if (test.transition) experience.Transitions = {{"a", "b"}};
    EXPECT_EQ(isLocalContinuityPass(experience), test.want) << test.status;
  }
}

TEST(IdentityTest, TrimsAndFallsBackToDev) {
  struct Case {
    std::string version, commit, want_version, want_commit;
  };
  const Case cases[] = {
      {"0.0.9", "abc123", "0.0.9", "abc123"},
      {" 0.0.9\n", "\tabc123 ", "0.0.9", "abc123"},
      {"", "  ", "dev", "dev"},
      {"dev", "dev", "dev", "dev"},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(identityOf(test.version, test.commit),
              (receiptConsumer{test.want_version, test.want_commit}));
  }
  const receiptConsumer built = consumerIdentity();
  EXPECT_FALSE(built.Version.empty());
  EXPECT_FALSE(built.Commit.empty());
}

TEST(JoinErrorsTest, OneErrorKeepsItselfSeveralAreJoinedByLines) {
  EXPECT_TRUE(joinErrors({}));
  const support::Error stopped("playthrough stopped by player",
                               support::ErrorId::kPlaythroughStopped);
  auto alone = joinErrors({stopped});
  ASSERT_FALSE(alone);
  EXPECT_EQ(alone.error().message(), "playthrough stopped by player");
  EXPECT_TRUE(alone.error().Is(support::ErrorId::kPlaythroughStopped));

  auto joined = joinErrors({stopped, support::Error("write receipt: disk full")});
  ASSERT_FALSE(joined);
  EXPECT_EQ(joined.error().message(), "playthrough stopped by player\nwrite receipt: disk full");
  EXPECT_TRUE(joined.error().Is(support::ErrorId::kPlaythroughStopped));
}

class FixedClock : public Clock {
 public:
  Instant Now() const override { return now; }
  Instant now{};
};

TEST(FinishPlayRunTest, ReceiptFailureIsReportedAfterTheRunErrorAndTheTraceIsStillWritten) {
  const test_support::TempDir temp = test_support::MustTempDir();
  const fs::path dir = temp.path();
  FixedClock clock;
  experienceTraceRecorder recorder(clock, clock.Now());
  PlayRecordRequest request;
  request.ReceiptPath = (dir / "missing" / "r.json").string();
  request.TracePath = (dir / "t.json").string();
  request.Seed = 5;
  request.Recorder = &recorder;
  request.TraceClock = &clock;
  const support::Status run =
      support::Fail("input closed before the story ended", support::ErrorId::kInputClosed);
  auto finished = finishPlayRun(request, run);
  ASSERT_FALSE(finished);
  EXPECT_EQ(finished.error().message(),
            "input closed before the story ended\nwrite receipt: createtemp " +
                (dir / "missing" / ".r.json.tmp-*").string() + ": no such file or directory");
  EXPECT_TRUE(finished.error().Is(support::ErrorId::kInputClosed));
  std::ifstream trace(dir / "t.json");
  std::stringstream text;
  text << trace.rdbuf();
  EXPECT_NE(text.str().find("\"status\": \"aborted\""), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("\"events\": null"), std::string::npos);
}

TEST(FinishPlayRunTest, CleanRunWithoutPathsIsNoError) {
  EXPECT_TRUE(finishPlayRun(PlayRecordRequest{}, support::Status{}));
}

}  // namespace
}  // namespace record

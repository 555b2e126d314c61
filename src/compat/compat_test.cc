/*
 * Tests the comparison end to end on small story files. Original plays responses through
 * original.json to get the path a reader took, and the tests then compare, migrate or report that
 * path against edited copies of the story. The trace test needs no second story: it writes a path
 * out as JSON and expects ReadTracePath to return the same one. Every replay starts from kStart.
 */
#include "compat/compat.h"

#include <gtest/gtest.h>

#include "json/writer.h"
#include "support/read_file.h"

namespace compat {
namespace {

// GoogleTest allows ASSERT macros only in functions returning void, so failures here are recorded
// with EXPECT and an empty bundle is returned, which keeps the pointer non-null for the caller.
std::shared_ptr<const player::Bundle> Story(const std::string& name) {
  auto bytes = support::ReadWholeFile(std::string(COMPAT_TESTDATA) + "/" + name);
  EXPECT_TRUE(bytes) << bytes.error().message();
  auto bundle = player::DecodeBundle(bytes ? *bytes : "");
  EXPECT_TRUE(bundle) << bundle.error().message();
  return std::make_shared<const player::Bundle>(bundle ? std::move(*bundle) : player::Bundle{});
}

// The empty episode id starts at the bundle's first episode. The seed is fixed so that the old and
// the new story are played with the same one.
const Start kStart{"", player::Config{"", 42, {}}};

OldPath Original(const std::vector<std::string>& responses) {
  auto path = ReplayPath(Story("original.json"), kStart, responses);
  EXPECT_TRUE(path) << path.error().message();
  return path ? *path : OldPath{};
}

// Each case plays its responses through original.json first, so they must be valid there; only the
// second story varies the verdict.
TEST(CompatTest, VerdictsOfTheFixtures) {
  struct Case {
    std::string story;
    std::vector<std::string> responses;
    Verdict want;
    std::int64_t response;
  };
  const Case cases[] = {
      {"original.json", {"1", ""}, Verdict::kIdentical, 0},
      {"reworded.json", {"1", ""}, Verdict::kTextsChanged, 0},
      // "1" now names the other option: a choice where a minigame was.
      {"swapped.json", {"1", ""}, Verdict::kDiverges, 0},
      {"swapped.json", {"game", ""}, Verdict::kIdentical, 0},
      {"removed.json", {"game", ""}, Verdict::kBreaks, 0},
      {"removed.json", {"2", "1"}, Verdict::kBreaks, 0},
      {"original.json", {"2", "ask"}, Verdict::kIdentical, 0},
  };
  for (const Case& test : cases) {
    // Names the story and first response in a failure, since all cases share the same
    // expectations.
    SCOPED_TRACE(test.story + " " + test.responses.front());
    const Report report = Compare(Original(test.responses), Story(test.story), kStart);
    EXPECT_EQ(report.Result, test.want) << ReportText(report);
    EXPECT_EQ(report.Response, test.response);
  }
}

TEST(CompatTest, DivergenceShowsBothMoments) {
  const Report report = Compare(Original({"1", ""}), Story("swapped.json"), kStart);
  ASSERT_EQ(report.Result, Verdict::kDiverges);
  // Response 0 led to moment 1, so the two indexes differ by one.
  EXPECT_EQ(report.Moment, 1);
  ASSERT_TRUE(report.Old && report.New);
  EXPECT_EQ(report.Old->Kind, "minigame");
  EXPECT_EQ(report.New->Kind, "choice");
  const std::string text = ReportText(report);
  // Only the start is compared, as the rows below depend on the moments' contents. The old heading
  // is 25 characters and is padded to 38; the middle dots take two bytes each in UTF-8, so padding
  // by bytes would shift the separator.
  EXPECT_TRUE(
      text.starts_with("diverges at response 0\n"
                       "old                                    │ new\n"
                       "minigame · ep:1 · 0003_mg              │ choice · ep:1 · 0004_ch\n"))
      << text;
  const std::string json = ReportJSON(report);
  EXPECT_TRUE(
      json.starts_with("{\n  \"result\": \"diverges\",\n  \"moment\": 1,\n"
                       "  \"response\": 0,\n  \"old\": {\n    \"kind\": \"minigame\",\n"))
      << json;
}

// The JSON of a break has no moment member, only the response index and the reason, whose quotes
// are escaped.
TEST(CompatTest, BreakNamesTheRefusal) {
  const Report report = Compare(Original({"game", ""}), Story("removed.json"), kStart);
  EXPECT_EQ(ReportText(report), "breaks at response 0: option \"game\" is not visible here\n");
  EXPECT_EQ(ReportJSON(report),
            "{\n  \"result\": \"breaks\",\n  \"response\": 0,\n"
            "  \"reason\": \"option \\\"game\\\" is not visible here\"\n}\n");
}

TEST(CompatTest, MigrationKeepsTheOldPath) {
  const OldPath old = Original({"1", ""});
  const Migration migration = Migrate(old, Story("swapped.json"), kStart);
  // "1" becomes the id "game"; the empty response is not a number and stays, so one change is
  // counted.
  EXPECT_EQ(migration.Changed, 1);
  EXPECT_EQ(migration.Responses, (std::vector<std::string>{"game", ""}));
  // The old moments are paired with the migrated responses: the same path must now be found in the
  // story where "1" alone diverges.
  const Report report =
      Compare(OldPath{old.Moments, migration.Responses}, Story("swapped.json"), kStart);
  EXPECT_EQ(report.Result, Verdict::kIdentical) << ReportText(report);

  // Nothing to rewrite where the id is gone from the new story.
  const Migration removed = Migrate(old, Story("removed.json"), kStart);
  EXPECT_EQ(removed.Changed, 0);
  EXPECT_EQ(removed.Responses, old.Responses);
}

// A trace holds the moments in the form the player writes them; reading
// them back gives the same path.
TEST(CompatTest, TracePathReadsBackWhatWasWritten) {
  // The spaces around "ask" must survive the round trip, as a response is kept as it was typed.
  const OldPath old = Original({"2", " ask "});
  json::Writer writer;
  writer.BeginObject();
  writer.IntMember("seed", 42);
  writer.Key("events");
  writer.BeginArray();
  for (std::size_t k = 0; k < old.Moments.size(); ++k) {
    writer.BeginObject();
    writer.Key("moment");
    player::WriteVisibleMoment(writer, old.Moments[k]);
    // The last moment is still waiting, so its event gets no actions.
    if (k < old.Responses.size()) {
      writer.Key("actions");
      writer.BeginArray();
      writer.BeginObject();
      // A refused input stands before the accepted one, and the reader must skip it: taking both
      // would give more responses than were played.
      player::WriteActionMembers(writer, {"9", false, "option \"9\" is not visible here", false});
      writer.EndObject();
      writer.BeginObject();
      player::WriteActionMembers(writer, {old.Responses[k], true, "", false});
      writer.EndObject();
      writer.EndArray();
    }
    writer.EndObject();
  }
  writer.EndArray();
  writer.EndObject();
  auto trace = ReadTracePath(writer.str());
  ASSERT_TRUE(trace) << trace.error().message();
  EXPECT_EQ(trace->Path.Moments, old.Moments);
  EXPECT_EQ(trace->Path.Responses, old.Responses);
  // kStart left the episode empty, so this id can only come from the first moment's heading.
  EXPECT_EQ(trace->From.EpisodeID, "ep:1");
  EXPECT_EQ(trace->From.Config.Seed, 42);

  // One input for each way to fail: text that does not parse, a root that is not an object, and an
  // object without a single moment.
  for (const std::string bad : {"[", "[]", R"({"seed": 1, "events": null})"}) {
    EXPECT_FALSE(ReadTracePath(bad)) << bad;
  }
}

}  // namespace
}  // namespace compat

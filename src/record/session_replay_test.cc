// A long session rebuilt from its stored responses must be the same
// playthrough as one uninterrupted play loop with the same seed and input.
#include <filesystem>
#include <set>

#include "gtest/gtest.h"
#include "player/replay.h"
#include "record/file_io.h"
#include "record/session_file.h"
#include "record/session_script_testing.h"
#include "temp_dir.h"
#include "terminal/play_loop.h"
#include "terminal/render.h"

namespace record {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kSteps = 1000;

using testing::ScriptedReader;
using testing::StringWriter;

std::string readStory() {
  auto bytes = ReadWholeFile(SESSION_LOOP_STORY);
  EXPECT_TRUE(bytes) << bytes.error().message();
  return bytes ? *bytes : "";
}

std::shared_ptr<const player::Bundle> decode(const std::string& bytes) {
  auto bundle = player::DecodeBundle(bytes);
  EXPECT_TRUE(bundle) << bundle.error().message();
  return std::make_shared<const player::Bundle>(bundle ? std::move(*bundle) : player::Bundle{});
}

TEST(SessionReplayTest, ThousandStepsReplayedFromScratchMatchOneUninterruptedPlay) {
  const std::string story = readStory();
  SessionFile session;
  session.Version = kSessionVersion;
  session.Address = "session_loop.json";
  session.Seed = 20240229;
  session.Attributes = {{"bold", 12}};

  // One uninterrupted play loop.
  const std::shared_ptr<const player::Bundle> bundle = decode(story);
  auto played = player::NewWithConfig(bundle, "", session.Config());
  ASSERT_TRUE(played) << played.error().message();
  StringWriter play_screen;
  ScriptedReader reader(play_screen, kSteps);
  auto loop = terminal::Play(*played, reader, play_screen, nullptr);
  ASSERT_FALSE(loop);  // the story outlasts the script
  ASSERT_TRUE(loop.error().Is(support::ErrorId::kInputClosed)) << loop.error().message();
  ASSERT_EQ(reader.responses.size(), kSteps);

  // The same responses one at a time, as session steps apply them; at a
  // few checkpoints the session is saved, loaded and replayed from scratch,
  // and must be the very same player (compared over the same bundle, as
  // players refer to their story).
  const std::set<std::size_t> checkpoints = {0, 1, 2, 10, 100, 500, kSteps - 1};
  const test_support::TempDir temp = test_support::MustTempDir();
  const fs::path dir = temp.path() / "session";
  ASSERT_TRUE(saveSession(dir.string(), session, story));
  auto stepped = player::NewWithConfig(bundle, "", session.Config());
  ASSERT_TRUE(stepped);
  auto first = stepped->Advance();
  ASSERT_TRUE(first);
  StringWriter step_screen;
  terminal::RenderTurn(step_screen, *first);
  for (std::size_t step = 0; step < kSteps; ++step) {
    auto moment = player::RespondAndAdvance(*stepped, reader.responses[step]);
    ASSERT_TRUE(moment) << step << ": " << moment.error().message();
    step_screen.Write("\n");  // the loop's blank line after each accepted input
    terminal::RenderTurn(step_screen, *moment);
    if (!checkpoints.contains(step)) continue;

    session.Responses.assign(reader.responses.begin(), reader.responses.begin() + step);
    ASSERT_TRUE(saveSessionFile(dir.string(), session));
    auto loaded = loadSession(dir.string());
    ASSERT_TRUE(loaded) << loaded.error().message();
    EXPECT_EQ(loaded->Bundle, story);
    auto restored = player::Restore(bundle, loaded->Session.Start, loaded->Session.Config(),
                                    loaded->Session.Responses);
    ASSERT_TRUE(restored) << restored.error().message();
    auto again = player::RespondAndAdvance(*restored, reader.responses[step]);
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_TRUE(*restored == *stepped) << "step " << step;
    EXPECT_EQ(restored->Experience(), stepped->Experience()) << "step " << step;
    StringWriter restored_moment, stepped_moment;
    terminal::RenderTurn(restored_moment, *again);
    terminal::RenderTurn(stepped_moment, *moment);
    EXPECT_EQ(restored_moment.text(), stepped_moment.text()) << "step " << step;
  }
  EXPECT_EQ(step_screen.text(), play_screen.text());
  EXPECT_TRUE(*stepped == *played);

  // The script reached every kind of response, or the test proves less.
  const std::string& text = play_screen.text();
  for (const char* seen : {"[CHECK · REROLL", "[DEAD · SAN 0]", "[LEVEL UP]", "[TRICK · swipe]",
                           "[MINIGAME] lock", "You land.", "You fall.", "Patience."}) {
    EXPECT_NE(text.find(seen), std::string::npos) << seen;
  }
}

}  // namespace
}  // namespace record

/*
 * Plays a short story through the text loop and checks the output, the returned status, the
 * observer's calls and the input left unread. The local Play builds a player, runs the loop and
 * packs these into a PlayRun, so most tests only choose a story and an input. Tests that need a
 * failing reader or no observer call the loop themselves.
 */
#include "terminal/play_loop.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/strings.h"

namespace terminal {
namespace {

// The engine's moments, steps and players throughout.
using namespace player;

// One episode: narration, a pause, a choice with a safe and a brave option,
// then a fixed bad ending.
constexpr std::string_view kStory = R"({
  "episode_id": "ep:1", "seq": 1, "title": "Start",
  "steps": [
    {"id": "0001_nar", "type": "narrator", "text": "It rains."},
    {"id": "0002_pau", "type": "pause"},
    {"id": "0003_ch", "type": "choice", "options": [
      {"id": "wait", "mode": "safe", "text": "Wait"},
      {"id": "dash", "mode": "brave", "text": "PlayRun", "check": {"attr": "bold", "dc": 12}}
    ]},
    {"id": "0004_nar", "type": "narrator", "text": "Done."}
  ],
  "gate": null, "ending": {"type": "bad_ending"}
})";

// Collects the output and counts flushes, so a test can tell that the prompt was pushed out before
// a read.
class StringWriter final : public TextWriter {
 public:
  void Write(std::string_view text) override { text_ += text; }
  void Flush() override { ++flushes_; }
  const std::string& text() const { return text_; }
  int flushes() const { return flushes_; }

 private:
  std::string text_;
  int flushes_ = 0;
};

// Keeps every call as one line of text, in order.
class RecordingObserver final : public CUIObserver {
 public:
  // The error and the stop mark appear only when set: an accepted line gives "action 2 [wait]
  // accepted", and a quit ends in " stopped".
  void Action(std::int64_t sequence, const CUIAction& action) override {
    calls.push_back(support::Cat(
        "action ", sequence, " [", action.Input, "] ", action.Accepted ? "accepted" : "rejected",
        action.Error.empty() ? "" : " " + action.Error, action.Stopped ? " stopped" : ""));
  }
  void Moment(std::int64_t sequence, const VisibleMoment& moment) override {
    calls.push_back(support::Cat("moment ", sequence, " ", moment.Kind));
  }
  std::vector<std::string> calls;
};

Player NewPlayer(std::string_view story) {
  auto bundle = DecodeBundle(story);
  EXPECT_TRUE(bundle) << bundle.error().message();
  auto player =
      NewWithConfig(std::make_shared<const Bundle>(std::move(*bundle)), "", Config{"", 42, {}});
  EXPECT_TRUE(player) << player.error().message();
  // The player sits inside its Result, so without the move this would ask for a copy.
  return std::move(*player);
}

struct PlayRun {
  support::Status status;
  std::string output;
  std::vector<std::string> calls;
  std::string unread;  // input the loop left alone
};

PlayRun Play(std::string_view story, std::string input) {
  Player player = NewPlayer(story);
  std::istringstream in(std::move(input));
  StreamLineReader reader(in);
  StringWriter out;
  RecordingObserver observer;
  // The local Play hides the loop from plain lookup, but the arguments are of types tied to the
  // terminal namespace, so argument-dependent lookup still finds it and the four arguments select
  // it. Braced initialisers run from left to right, so the loop has finished before the output and
  // the calls are copied.
  PlayRun run{Play(player, reader, out, &observer), out.text(), observer.calls, ""};
  // Reads up to a NUL, which the test inputs do not contain, so everything the loop did not
  // consume ends up in unread. If the loop already ran into the end of input, unread stays empty.
  std::getline(in, run.unread, '\0');
  return run;
}

TEST(PlayLoopTest, PlaysToTheEndAndReadsNoFurther) {
  // The empty line passes the pause and wait answers the choice. The safe option runs on to the
  // end with no further stop, so leftover is not read.
  const PlayRun run = Play(kStory, "\nwait\nleftover\n");
  ASSERT_TRUE(run.status) << run.status.error().message();
  // The lone newline after each prompt is the one the loop writes for accepted input; what the
  // reader types does not show up here.
  EXPECT_EQ(run.output,
            "\n=== ep:1 · Start ===\n"
            "It rains.\n"
            "\n[PAUSE]\n"
            "> press Enter to continue: "
            "\n"
            "\n[CHOICE]\n"
            "  1. [wait] Wait\n"
            "  2. [dash] PlayRun · brave bold 10 (+0) · DC12\n"
            "Choose by ID or number. Brave checks roll automatically.\n"
            "> choice: "
            "\n"
            "[Safe choice · XP +1 → 1 · LV1]\n"
            "Done.\n"
            "\n[END · BAD_ENDING]\n"
            "[ACCOUNT] SAN 100/100 · XP 1 · LV1 · unspent 0 · Moons spent 0 (balance ∞)\n");
  EXPECT_EQ(run.calls,
            (std::vector<std::string>{"moment 1 pause", "action 1 [] accepted", "moment 2 choice",
                                      "action 2 [wait] accepted", "moment 3 end"}));
  EXPECT_EQ(run.unread, "leftover\n");
}

TEST(PlayLoopTest, RefusedInputAsksAgainAndQuitStops) {
  const PlayRun run = Play(kStory, "\n  zz \n  QUIT \nwait\n");
  ASSERT_FALSE(run.status);
  EXPECT_TRUE(run.status.error().Is(support::ErrorId::kPlaythroughStopped));
  EXPECT_EQ(run.status.error().message(), "playthrough stopped by player");
  // Nothing follows the second prompt, since quitting writes no text of its own.
  EXPECT_TRUE(run.output.ends_with("> choice: ! option \"zz\" is not visible here\n> choice: "))
      << run.output;
  EXPECT_EQ(run.calls,
            (std::vector<std::string>{"moment 1 pause", "action 1 [] accepted", "moment 2 choice",
                                      "action 2 [zz] rejected option \"zz\" is not visible here",
                                      "action 2 [QUIT] accepted stopped"}));
  EXPECT_EQ(run.unread, "wait\n");
}

TEST(PlayLoopTest, QuitWordsIgnoreCase) {
  for (const std::string quit : {"q", "Q", "quit", "Quit", " qUiT\t"}) {
    const PlayRun run = Play(kStory, quit + "\n");
    ASSERT_FALSE(run.status) << quit;
    EXPECT_TRUE(run.status.error().Is(support::ErrorId::kPlaythroughStopped)) << quit;
  }
  const PlayRun not_quit = Play(kStory, "quitting\n");  // refused by the pause, then input ends
  ASSERT_FALSE(not_quit.status);
  EXPECT_TRUE(not_quit.status.error().Is(support::ErrorId::kInputClosed));
  EXPECT_TRUE(
      not_quit.output.ends_with("! press Enter or type continue\n> press Enter to continue: "))
      << not_quit.output;
}

TEST(PlayLoopTest, EndOfInput) {
  // The single empty line is used up by the pause, so the input ends at the choice.
  const PlayRun closed = Play(kStory, "\n");
  ASSERT_FALSE(closed.status);
  EXPECT_TRUE(closed.status.error().Is(support::ErrorId::kInputClosed));
  EXPECT_EQ(closed.status.error().message(), "input closed before the story ended");
  EXPECT_TRUE(closed.output.ends_with("> choice: ")) << closed.output;

  // A last line without its newline is still an answer.
  const PlayRun unterminated = Play(kStory, "\n1");
  // The 1 picks the first option, wait, by its number.
  ASSERT_TRUE(unterminated.status) << unterminated.status.error().message();
  EXPECT_NE(unterminated.output.find("[END · BAD_ENDING]"), std::string::npos);

  // One line cannot answer both the pause and the choice, so the input runs out whether or not the
  // pause takes the c.
  const PlayRun half = Play(kStory, "c");
  ASSERT_FALSE(half.status);
  EXPECT_TRUE(half.status.error().Is(support::ErrorId::kInputClosed));
}

TEST(PlayLoopTest, ReadAndEngineFailuresEndTheLoop) {
  class BrokenReader final : public LineReader {
   public:
    support::Result<std::optional<std::string>> ReadLine() override {
      return support::Fail("input/output error");
    }
  };
  Player player = NewPlayer(kStory);
  BrokenReader reader;
  StringWriter out;
  auto status = Play(player, reader, out, nullptr);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), "read input: input/output error");
  // A failed read carries no special id, which lets callers tell it from a quit or closed input.
  EXPECT_EQ(status.error().id(), support::ErrorId::kNone);
  EXPECT_GE(out.flushes(), 1) << "the prompt is flushed before reading";

  // The bundle itself decodes, as NewPlayer expects; the bad step only fails when the player
  // advances. The loop therefore returns before it reports or draws a moment.
  const PlayRun broken_step = Play(R"({"episode_id": "ep:1", "steps": [42]})", "");
  ASSERT_FALSE(broken_step.status);
  EXPECT_TRUE(broken_step.status.error().message().starts_with("decode step: "))
      << broken_step.status.error().message();
  EXPECT_TRUE(broken_step.calls.empty());
  EXPECT_EQ(broken_step.output, "");
}

TEST(PlayLoopTest, NoObserverIsFine) {
  Player player = NewPlayer(kStory);
  // The first empty line passes the pause, 2 picks the brave option by number, and the last empty
  // line answers the check that follows.
  std::istringstream in("\n2\n\n");
  StreamLineReader reader(in);
  StringWriter out;
  auto status = Play(player, reader, out, nullptr);
  ASSERT_TRUE(status) << status.error().message();
  // Looks only for the start of the roll, so the test does not depend on the number rolled.
  EXPECT_NE(out.text().find("\n[CHECK]\nd20("), std::string::npos) << out.text();
  EXPECT_TRUE(player.Done());
}

}  // namespace
}  // namespace terminal

/*
 * Runs a small story through PlayJSONLines and compares the transcript, the final status and what
 * the observer heard. Transcribe does the work for the loop tests: it builds a new player, feeds
 * the input from a string stream and packs the three results into a Transcript. OneLine is also
 * tested directly, on JSON with nested and empty containers.
 */
#include "terminal/json_lines.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/strings.h"
#include "terminal/play_loop.h"

namespace terminal {
namespace {

using namespace player;

// A pause, then a choice with one safe option, then the end.
constexpr std::string_view kStory = R"({
  "episode_id": "ep:1", "seq": 1, "title": "Start",
  "steps": [
    {"id": "0001_nar", "type": "narrator", "text": "It rains."},
    {"id": "0002_pau", "type": "pause"},
    {"id": "0003_ch", "type": "choice", "options": [
      {"id": "wait", "mode": "safe", "text": "Wait"}
    ]}
  ],
  "gate": null, "ending": {"type": "bad_ending"}
})";

class StringWriter final : public TextWriter {
 public:
  void Write(std::string_view text) override { text_ += text; }
  void Flush() override {}
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Boils each call down to a short string, so a whole run compares as two lists. Sequence numbers
// are dropped here, as the transcript text already pins them.
class CountingObserver final : public CUIObserver {
 public:
  void Action(std::int64_t, const CUIAction& action) override {
    actions.push_back(action.Input + (action.Accepted ? " accepted" : " refused"));
  }
  void Moment(std::int64_t, const VisibleMoment& moment) override {
    moments.push_back(moment.Kind);
  }
  std::vector<std::string> actions;
  std::vector<std::string> moments;
};

struct Transcript {
  support::Status status;
  std::string text;
  // Held by value, so the recordings leave Transcribe together with the text.
  CountingObserver observer;
};

Transcript Transcribe(std::string input) {
  auto bundle = DecodeBundle(kStory);
  EXPECT_TRUE(bundle) << bundle.error().message();
  auto player =
      NewWithConfig(std::make_shared<const Bundle>(std::move(*bundle)), "", Config{"", 42, {}});
  EXPECT_TRUE(player) << player.error().message();
  std::istringstream in(std::move(input));
  StreamLineReader reader(in);
  StringWriter out;
  Transcript transcript;
  transcript.status = PlayJSONLines(*player, reader, out, &transcript.observer);
  transcript.text = out.text();
  return transcript;
}

TEST(JSONLinesTest, OneObjectPerMomentAndPerResponse) {
  // The empty line passes the pause, 9 is refused because the choice has a single option, and the
  // padded wait is accepted. Sequence 2 therefore gets two responses.
  const Transcript run = Transcribe("\n9\n wait \n");
  ASSERT_TRUE(run.status) << run.status.error().message();
  const std::string account = R"("account": {"san": 100, "san_max": 100, "xp": %d, "level": 1, )"
                              R"("unspent_attribute_points": 0, "moons_spent": 0})";
  // The account differs between moments only in its XP, 0 until the safe choice and 1 after it, so
  // the rest is written once and the two characters of %d are replaced.
  const auto with_xp = [&](int xp) {
    std::string text = account;
    text.replace(text.find("%d"), 2, std::to_string(xp));
    return text;
  };
  EXPECT_EQ(
      run.text,
      R"({"type": "moment", "sequence": 1, "moment": {"kind": "pause", "episode_id": "ep:1", )"
      R"("cursor": "0002_pau", "lines": [{"kind": "episode", "text": "Start", )"
      R"("episode_id": "ep:1"}, {"kind": "narrator", "text": "It rains."}], )" +
          with_xp(0) +
          R"(}, "expects": {"enter": true, "actions": ["continue"]}})"
          "\n"
          R"({"type": "response", "sequence": 1, "input": "", "accepted": true})"
          "\n"
          R"({"type": "moment", "sequence": 2, "moment": {"kind": "choice", )"
          R"("episode_id": "ep:1", "cursor": "0003_ch", "lines": [], "options": [{"id": )"
          R"("wait", "mode": "safe", "text": "Wait"}], )" +
          with_xp(0) +
          R"(}, "expects": {"enter": false, "options": [{"number": 1, "id": "wait"}]}})"
          "\n"
          R"({"type": "response", "sequence": 2, "input": "9", "accepted": false, )"
          R"("reason": "option \"9\" is not visible here"})"
          "\n"
          R"({"type": "response", "sequence": 2, "input": "wait", "accepted": true})"
          "\n"
          R"({"type": "moment", "sequence": 3, "moment": {"kind": "end", )"
          R"("episode_id": "ep:1", "lines": [{"kind": "state", "text": )"
          R"("Safe choice · XP +1 → 1 · LV1"}], )" +
          with_xp(1) +
          R"(, "end_type": "bad_ending"}, "expects": {"enter": false}})"
          "\n");
  // The observer (receipts and traces) hears what the text loop tells it.
  EXPECT_EQ(run.observer.moments, (std::vector<std::string>{"pause", "choice", "end"}));
  // The first entry starts with a space because its input is empty: the recorder appends "
  // accepted" to nothing.
  EXPECT_EQ(run.observer.actions,
            (std::vector<std::string>{" accepted", "9 refused", "wait accepted"}));
}

TEST(JSONLinesTest, QuitAndClosedInputEndAsInTheTerminal) {
  // Quits at the pause, the first moment, so the last response has sequence 1. The spaces around
  // the word are gone from the recorded input.
  const Transcript quit = Transcribe(" quit \n");
  ASSERT_FALSE(quit.status);
  EXPECT_TRUE(quit.status.error().Is(support::ErrorId::kPlaythroughStopped));
  EXPECT_TRUE(quit.text.ends_with(
      R"({"type": "response", "sequence": 1, "input": "quit", "accepted": true, "stopped": true})"
      "\n"))
      << quit.text;
  // No line at all, unlike an empty line, which would have passed the pause.
  const Transcript closed = Transcribe("");
  ASSERT_FALSE(closed.status);
  EXPECT_TRUE(closed.status.error().Is(support::ErrorId::kInputClosed));
}

TEST(JSONLinesTest, OneLineKeepsStringsAndEmptyContainers) {
  // Only spaces that follow a line break are dropped, so the two inside "x  y" survive. The break
  // after the comma becomes one space and those beside braces vanish.
  EXPECT_EQ(OneLine("{\n  \"a\": [],\n  \"b\": {\n    \"c\": \"x  y\"\n  }\n}"),
            R"({"a": [], "b": {"c": "x  y"}})");
}

}  // namespace
}  // namespace terminal

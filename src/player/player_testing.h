// Helpers shared by the player tests (test-only).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "player/bundle.h"
#include "player/player.h"

namespace player::testing {

// Turns JSON text into bundles and players for tests, and reports an unexpected error as a test
// failure rather than returning it. Text from OneEpisode can go to MustPlayer, whose player is
// then driven by MustAdvance and MustRespond in turn. ErrorOf and Describe reduce results to
// strings for comparison. After a decoding failure MustBundle still returns a bundle, an empty
// one.
inline std::shared_ptr<const Bundle> MustBundle(std::string_view document) {
  auto bundle = DecodeBundle(document);
  EXPECT_TRUE(bundle.has_value()) << (bundle ? "" : bundle.error().message());
  if (!bundle) return std::make_shared<const Bundle>();
  return std::make_shared<const Bundle>(std::move(*bundle));
}

inline Player MustPlayer(std::string_view document, const Config& config = {},
                         std::string_view start = "") {
  auto player = NewWithConfig(MustBundle(document), start, config);
  if (!player) {
    ADD_FAILURE() << player.error().message();
    // With no Player to return, the whole test process stops here, after the failure has been
    // recorded.
    std::abort();
  }
  return std::move(*player);
}

// One episode "e" with the given step list (JSON array text).
inline std::string OneEpisode(std::string_view steps, std::string_view rest = "") {
  // rest goes in verbatim after the step list, so it must start with its own comma: steps [] and
  // rest ,"x":1 end the text with "steps":[],"x":1}.
  std::string text = R"({"episode_id":"e","title":"T","seq":1,"steps":)";
  text += steps;
  text += rest;
  text += "}";
  return text;
}

inline Moment MustAdvance(Player& player) {
  auto moment = player.Advance();
  if (!moment) {
    ADD_FAILURE() << "Advance: " << moment.error().message();
    // The failure does not stop the test; the caller goes on with a default Moment.
    return Moment{};
  }
  return std::move(*moment);
}

inline void MustRespond(Player& player, std::string_view input) {
  auto status = player.Respond(input);
  // The streamed operands are evaluated only when the expectation fails, so error() is not called
  // on a success.
  EXPECT_TRUE(status.has_value()) << "Respond(" << input << "): " << status.error().message();
}

inline std::string ErrorOf(const support::Status& status) {
  return status ? std::string("<ok>") : status.error().message();
}
template <class T>
std::string ErrorOf(const support::Result<T>& result) {
  return result ? std::string("<ok>") : result.error().message();
}

// "kind: text" for every line, plus " <url>" when the line has one.
inline std::vector<std::string> Describe(const std::vector<Line>& lines) {
  std::vector<std::string> out;
  for (const Line& line : lines) {
    std::string text(LineKindName(line.Kind));
    text += ": ";
    text += line.Text;
    if (!line.URL.empty()) text += " <" + line.URL + ">";
    out.push_back(std::move(text));
  }
  return out;
}

}  // namespace player::testing

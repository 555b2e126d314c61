// The player engine on arbitrary documents and responses.
//
// The input is an EpisodeJSON document, optionally followed by a NUL byte
// and the reader's responses, one per line. Without responses, each moment
// gets the words of a fixed vocabulary in an order drawn from the input.
// Every moment is rendered and projected as the terminal loop does; every
// refused response must leave the player exactly as it was.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.h"
#include "json/writer.h"
#include "player/bundle.h"
#include "player/player.h"
#include "player/visible.h"
#include "require.h"
#include "terminal/io.h"
#include "terminal/render.h"
#include "text_writer.h"

namespace {

// Documents of this size already hold stories of many episodes.
constexpr std::size_t kMaxInputBytes = 64 * 1024;
// Bounds one playthrough; stories that loop through their gates are valid.
constexpr int kMaxMoments = 400;
// Refused responses are checked against a copy of the player for the first
// moments only: the copy grows with the story's history, and checking every
// moment of a long loop would make each run quadratic.
constexpr int kCheckedMoments = 24;

// Answers that some moment kind accepts, and some that none does.
constexpr std::string_view kVocabulary[] = {
    "",         "1",
    "2",        "3",
    "c",        "continue",
    "reroll",   "accept",
    "revive",   "done",
    "skip",     "later",
    "BOLD=1",   "bold=2 charm=1",
    "x",        "0",
    "-1",       "99999999999999999999",
    " 2 ",      "fail",
    "q",        "quit",
    "\xff\xfe",
};
constexpr std::size_t kVocabularySize = std::size(kVocabulary);

std::uint64_t Hash(std::string_view bytes) {
  std::uint64_t hash = 1469598103934665603ull;
  for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return hash;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

void Show(const player::Moment& moment) {
  fuzz::StringTextWriter screen;
  terminal::RenderTurn(screen, moment);
  json::Writer writer;
  player::WriteVisibleMoment(writer, player::VisibleMomentOf(moment));
  fuzz::Require(json::IsWellFormed(writer.str()), "a visible moment writes well-formed JSON");
}

// Hands one response to the player; a refused one must change nothing.
// before is the player as it was before this moment's first response.
bool Answer(player::Player& player, std::string_view response,
            const std::optional<player::Player>& before) {
  if (player.Respond(response)) return true;
  if (before) fuzz::Require(player == *before, "a refused response leaves the player unchanged");
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInputBytes) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t separator = input.find('\0');
  const std::string_view document = input.substr(0, separator);
  const std::vector<std::string> scripted = separator == std::string_view::npos
                                                ? std::vector<std::string>{}
                                                : SplitLines(input.substr(separator + 1));

  auto bundle = player::DecodeBundle(document);
  if (!bundle) return 0;
  const std::uint64_t hash = Hash(input);
  player::Config config;
  config.Seed = static_cast<std::int64_t>(hash);
  config.Attributes = {{"bold", static_cast<std::int64_t>(hash % 23) - 2}};
  auto player =
      player::NewWithConfig(std::make_shared<const player::Bundle>(*std::move(bundle)), "", config);
  if (!player) return 0;

  std::size_t next_scripted = 0;
  for (int count = 0; count < kMaxMoments; ++count) {
    auto moment = player->Advance();
    if (!moment) return 0;
    Show(*moment);
    (void)player->Account();
    if (moment->Kind == player::MomentKind::kEnd || player->Done()) {
      (void)player->Experience();
      fuzz::Require(!player->Respond("1"), "an ended story takes no response");
      return 0;
    }
    std::optional<player::Player> before;
    if (count < kCheckedMoments) before = *player;
    if (!scripted.empty()) {
      if (next_scripted == scripted.size()) return 0;
      // A refused scripted line is retried with the next one, as the loop asks again.
      while (next_scripted < scripted.size() && !Answer(*player, scripted[next_scripted], before)) {
        ++next_scripted;
      }
      if (next_scripted == scripted.size()) return 0;
      ++next_scripted;
      continue;
    }
    bool accepted = false;
    const std::size_t first = (hash >> (count % 48)) % kVocabularySize;
    for (std::size_t tried = 0; tried < kVocabularySize && !accepted; ++tried) {
      accepted = Answer(*player, kVocabulary[(first + tried) % kVocabularySize], before);
    }
    if (!accepted) return 0;
  }
  return 0;
}

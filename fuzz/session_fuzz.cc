// session step on arbitrary session records: read session.json, replay its
// responses from the seed, apply one more response and write the record.
//
// The input is session.json, optionally followed by a NUL byte and the
// bundle.json to play; without one, the sample story of the player tests is
// played. A record must survive writing and reading unchanged, and two
// replays of the same record must rebuild the same player.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "player/bundle.h"
#include "player/replay.h"
#include "record/session_file.h"
#include "require.h"
#include "terminal/io.h"
#include "terminal/render.h"
#include "text_writer.h"

namespace {

// A record of this size stores a few thousand short responses.
constexpr std::size_t kMaxInputBytes = 32 * 1024;

const std::string& SampleStory() {
  static const std::string story = [] {
    std::ifstream file(DUSK_FUZZ_SAMPLE_STORY, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    fuzz::Require(!bytes.empty(), "the sample story is readable");
    return bytes;
  }();
  return story;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInputBytes) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t separator = input.find('\0');
  const std::string_view session_bytes = input.substr(0, separator);
  const std::string_view bundle_bytes = separator == std::string_view::npos
                                            ? std::string_view(SampleStory())
                                            : input.substr(separator + 1);

  auto decoded = record::decodeSessionFile(session_bytes);
  if (!decoded) return 0;
  record::SessionFile& session = *decoded;
  auto again = record::decodeSessionFile(record::encodeSessionFile(session));
  fuzz::Require(again.has_value() && *again == session, "a session record reads back unchanged");
  if (session.Ended) return 0;

  auto bundle = player::DecodeBundle(bundle_bytes);
  if (!bundle) return 0;
  const auto shared = std::make_shared<const player::Bundle>(*std::move(bundle));
  auto player = player::Restore(shared, session.Start, session.Config(), session.Responses);
  if (!player) return 0;
  auto replayed = player::Restore(shared, session.Start, session.Config(), session.Responses);
  fuzz::Require(replayed.has_value() && *replayed == *player, "replay is deterministic");
  if (player->Done()) return 0;

  auto moment = player::RespondAndAdvance(*player, "1");
  if (!moment) return 0;
  session.Responses.push_back("1");
  if (moment->Kind == player::MomentKind::kEnd) session.Ended = true;
  auto saved = record::decodeSessionFile(record::encodeSessionFile(session));
  fuzz::Require(saved.has_value() && *saved == session, "a stepped record reads back unchanged");
  fuzz::StringTextWriter screen;
  terminal::RenderTurn(screen, *moment);
  return 0;
}

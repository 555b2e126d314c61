// dsc compile on arbitrary bytes: decode, lex, parse, validate and, for a
// valid episode, emit through an asset mapping. The output must be JSON that
// the player's reader accepts, since talewick-eval reads it back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "compilation/compile_source.h"
#include "json/reader.h"
#include "require.h"
#include "resolver/resolver.h"

namespace {

// Sources beyond this size only repeat what smaller ones reach and slow
// every run; the size limits themselves are tested elsewhere.
constexpr std::size_t kMaxInputBytes = 64 * 1024;

// A few handles of the sample story, so both resolved and unresolved
// lookups are reached.
constexpr std::string_view kMapping = R"({
  "base_url": "https://assets.example.com/story",
  "assets": {
    "bg": {"harbor_dusk": "bg/harbor_dusk.png", "lamp_room": "bg/lamp_room.png"},
    "characters": {"mira": {"smile": "characters/mira/smile.png", "shy": "mira/shy.png"}},
    "music": {"waves_calm": "music/waves_calm.ogg"},
    "sfx": {"rockfall": "sfx/rockfall.wav"},
    "cg": {"beam_over_sea": "cg/beam_over_sea.png"},
    "minigames": {"lens_puzzle": "minigames/lens_puzzle/index.html"}
  }
})";

const resolver::Resolver& Mapping() {
  static const resolver::Resolver mapping = [] {
    auto parsed = resolver::ParseMapping(kMapping);
    fuzz::Require(parsed.has_value(), "the built-in mapping parses");
    return *std::move(parsed);
  }();
  return mapping;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInputBytes) return 0;
  const std::string_view source(reinterpret_cast<const char*>(data), size);

  const compilation::SourceOutcome outcome = compilation::CompileSource(source, Mapping());
  switch (outcome.Reached) {
    case compilation::Stage::kParse:
      fuzz::Require(!outcome.Failure.message().empty(), "a parse error has a message");
      return 0;
    case compilation::Stage::kValidate:
      fuzz::Require(!outcome.Errors.empty(), "only validation errors stop before emitting");
      break;
    case compilation::Stage::kEmit:
    case compilation::Stage::kComplete:
      fuzz::Require(outcome.Errors.empty(), "an invalid episode is not emitted");
      break;
  }
  for (const validator::Error& error : outcome.Errors) {
    fuzz::Require(!error.Code.empty(), "a validation error has a code");
  }
  if (!outcome.Compiled()) return 0;
  fuzz::Require(json::IsWellFormed(outcome.Json), "emitted EpisodeJSON is well-formed");
  fuzz::Require(json::Document::Parse(outcome.Json).has_value(), "emitted EpisodeJSON reads back");
  return 0;
}

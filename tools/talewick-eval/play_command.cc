#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "banner.h"
#include "commands.h"
#include "flags.h"
#include "options.h"
#include "player/bundle.h"
#include "player/player.h"
#include "record/receipt.h"
#include "run_records.h"
#include "story_loader.h"
#include "support/strings.h"
#include "terminal/play_loop.h"

namespace talewick {
namespace {

using support::Cat;
using support::Fail;
using support::Status;

struct PlayOptions {
  StoryOptions story;
  std::vector<std::string> episodes;
  std::string receipt;
  std::string trace;
  std::string stop_after_episode;
};

void declarePlayFlags(FlagSet& flags, PlayOptions& options) {
  DeclareStoryFlags(flags, options.story, StoryCommand::kPlay);
  flags.Var(AddressListFlag(&options.episodes), "episode",
            "additional episode path or URL; repeat before the primary address");
  flags.StringVar(&options.receipt, "receipt", "", "write an atomic spoiler-safe terminal receipt");
  flags.StringVar(&options.trace, "trace", "",
                  "write an atomic local experienced-path trace after play");
  flags.StringVar(&options.stop_after_episode, "stop-after-episode", "",
                  "stop after the specified episode and preserve its resolved exit as "
                  "slice_completed");
}

Status checkPlayOptions(const PlayOptions& options, const std::vector<std::string>& remaining) {
  if (remaining.size() != 1) return Fail("usage: talewick-eval play [flags] <path-or-url>");
  if (options.receipt == "-") return Fail("--receipt must be a file path, not stdout");
  if (options.trace == "-") return Fail("--trace must be a file path, not stdout");
  if (!options.receipt.empty() && !options.trace.empty() &&
      CleanPath(options.receipt) == CleanPath(options.trace)) {
    return Fail("--receipt and --trace must use different paths");
  }
  return {};
}

// Everything the play run holds that the final step looks at afterwards.
struct PlayRun {
  std::optional<player::Player> player;
};

Status playStory(const PlayOptions& options, const std::string& primary, Streams streams,
                 RunRecords* records, PlayRun& run) {
  const StoryOptions& story = options.story;
  auto merged = LoadStoryBundle(
      StoryAddresses{primary, options.episodes, story.assets, story.compiler_binary}, streams.in,
      streams.err);
  if (!merged) return Fail(merged.error());

  const player::Config config{options.stop_after_episode, story.seed, story.attributes};
  auto created = player::NewWithConfig(std::make_shared<const player::Bundle>(std::move(*merged)),
                                       story.start, config);
  if (!created) return Fail(created.error());
  run.player.emplace(std::move(*created));
  player::Player& player = *run.player;
  if (records != nullptr) records->MarkPrepared();

  WriteBanner(streams.out, StoryCommand::kPlay, player.Account(), story.seed);

  terminal::StreamLineReader reader(streams.in);
  terminal::StreamTextWriter writer(streams.out);
  player::CUIObserver* observer = records != nullptr ? records->Observer() : nullptr;
  if (auto played = terminal::Play(player, reader, writer, observer); !played) {
    return played;
  }

  if (record::isLocalContinuityPass(player.Experience())) {
    streams.out
        << "\n[LOCAL_CONTINUITY_PASS] One Player crossed the recorded episode transitions.\n";
  }
  streams.out.flush();
  return {};
}

}  // namespace

Status RunPlay(Arguments arguments, Streams streams) {
  PlayOptions options;
  FlagSet flags("play", streams.err);
  declarePlayFlags(flags, options);
  if (auto parsed = flags.Parse(arguments); !parsed) return parsed;
  if (auto checked = checkPlayOptions(options, flags.Args()); !checked) return checked;

  const RunStart start{std::chrono::steady_clock::now(), std::chrono::system_clock::now()};
  const RunRecordPaths paths{options.receipt, options.trace};
  std::optional<RunRecords> records;
  if (paths.any()) records.emplace(paths, start);

  PlayRun run;
  Status result =
      playStory(options, flags.Args().front(), streams, records ? &*records : nullptr, run);
  streams.out.flush();
  // The final step runs on every way out once the options were accepted.
  if (records) {
    return records->Finish(options.story.seed, run.player ? &*run.player : nullptr,
                           std::move(result));
  }
  return result;
}

}  // namespace talewick

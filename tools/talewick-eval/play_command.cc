#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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
#include "support/interrupt.h"
#include "support/same_file.h"
#include "support/strings.h"
#include "terminal/json_lines.h"
#include "terminal/play_loop.h"

namespace talewick {
namespace {

using support::Cat;
using support::Fail;
using support::Status;

constexpr std::string_view kOutputFailed = "write standard output failed";

struct PlayOptions {
  StoryOptions story;
  std::vector<std::string> episodes;
  std::string receipt;
  std::string trace;
  std::string stop_after_episode;
  OutputFormat format = OutputFormat::kText;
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
  flags.Var(FormatFlag(&options.format), "format",
            "output: terminal text, or json for a JSON Lines transcript");
}

Status checkPlayOptions(const PlayOptions& options, const std::vector<std::string>& remaining) {
  if (remaining.size() != 1) return Fail("usage: talewick-eval play [flags] <path-or-url>");
  if (options.receipt == "-") return Fail("--receipt must be a file path, not stdout");
  if (options.trace == "-") return Fail("--trace must be a file path, not stdout");
  if (!options.receipt.empty() && !options.trace.empty() &&
      CleanPath(options.receipt) == CleanPath(options.trace)) {
    return Fail("--receipt and --trace must use different paths");
  }
  // A typo must not replace an input with a record: compared by device and
  // inode, before anything is read or written.
  std::vector<std::string> inputs = {remaining.front(), options.story.assets};
  inputs.insert(inputs.end(), options.episodes.begin(), options.episodes.end());
  for (const auto& [flag, output] :
       {std::pair{"--receipt", options.receipt}, std::pair{"--trace", options.trace}}) {
    if (output.empty()) continue;
    for (const std::string& input : inputs) {
      if (!input.empty() && input != "-" && support::NamesSameFile(output, input)) {
        return Fail(Cat(flag, " ", output, " is the same file as input ", input));
      }
    }
  }
  return {};
}

// Stops the play loop at its next read once standard output has failed: a
// run whose text never reached the reader has not been played.
class OutputCheckedReader final : public terminal::LineReader {
 public:
  OutputCheckedReader(terminal::LineReader& reader, std::ostream& out)
      : reader_(reader), out_(out) {}
  support::Result<std::optional<std::string>> ReadLine() override {
    if (!out_.good()) return Fail(std::string(kOutputFailed));
    return reader_.ReadLine();
  }

 private:
  terminal::LineReader& reader_;
  std::ostream& out_;
};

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

  const bool text = options.format == OutputFormat::kText;
  // The JSON Lines transcript replaces the terminal text, banner included.
  if (text) WriteBanner(streams.out, StoryCommand::kPlay, player.Account(), story.seed);

  terminal::StreamLineReader stream_reader(streams.in);
  OutputCheckedReader reader(stream_reader, streams.out);
  terminal::StreamTextWriter writer(streams.out);
  player::CUIObserver* observer = records != nullptr ? records->Observer() : nullptr;
  if (auto played = text ? terminal::Play(player, reader, writer, observer)
                         : terminal::PlayJSONLines(player, reader, writer, observer);
      !played) {
    // The loop names the read it stopped at; the cause is the output.
    if (!streams.out.good()) return Fail(std::string(kOutputFailed));
    return played;
  }

  if (text && record::isLocalContinuityPass(player.Experience())) {
    streams.out
        << "\n[LOCAL_CONTINUITY_PASS] One Player crossed the recorded episode transitions.\n";
  }
  streams.out.flush();
  // The records must not call a run complete whose text was lost.
  if (!streams.out.good()) return Fail(std::string(kOutputFailed));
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
  // A signal ended the run, whatever error the interrupted step reported:
  // the records call it aborted, as a stop is.
  if (const int signal_number = support::InterruptSignal(); signal_number != 0) {
    result = Fail(support::InterruptedError(signal_number));
  }
  // The final step runs on every way out once the options were accepted.
  if (records) {
    return records->Finish(options.story.seed, run.player ? &*run.player : nullptr,
                           std::move(result));
  }
  return result;
}

}  // namespace talewick

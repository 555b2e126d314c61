#include <sys/stat.h>

#include <memory>
#include <string>

#include "banner.h"
#include "commands.h"
#include "flags.h"
#include "load_compiled.h"
#include "options.h"
#include "player/bundle.h"
#include "player/player.h"
#include "player/replay.h"
#include "record/directory_lock.h"
#include "record/file_io.h"
#include "record/session_file.h"
#include "source/load.h"
#include "support/quote.h"
#include "support/strings.h"
#include "terminal/io.h"
#include "terminal/render.h"

namespace talewick {
namespace {

using support::Cat;
using support::Fail;
using support::Status;

constexpr std::string_view kSessionDirHelp = "session directory (required)";

struct StartOptions {
  std::string session_dir;
  StoryOptions story;
};

// The directory lock of a step. A directory without a session record is
// reported as such, and gets no lock file.
support::Result<record::DirectoryLock> lockForStep(const std::string& dir) {
  struct stat info {};
  if (::stat(record::sessionPath(dir).c_str(), &info) != 0) {
    if (auto loaded = record::loadSession(dir); !loaded) return Fail(loaded.error());
  }
  return record::DirectoryLock::Acquire(dir);
}

Status sessionStart(Arguments arguments, Streams streams) {
  StartOptions options;
  FlagSet flags("session start", streams.err);
  flags.StringVar(&options.session_dir, "session-dir", "", std::string(kSessionDirHelp));
  DeclareStoryFlags(flags, options.story, StoryCommand::kSessionStart);
  const StoryOptions& story = options.story;
  if (auto parsed = flags.Parse(arguments); !parsed) return parsed;
  if (options.session_dir.empty()) return Fail("--session-dir is required");
  if (flags.Args().size() != 1) {
    return Fail("usage: talewick-eval session start --session-dir <dir> [flags] <path-or-url>");
  }
  const std::string& address = flags.Args().front();

  const source::LoadContext context{&streams.in, source::kFetchTimeLimit};
  auto compiled = LoadCompiled(context, address, story.assets, story.compiler_binary, streams.err);
  if (!compiled) return Fail(compiled.error());

  auto bundle = player::DecodeBundle(*compiled);
  if (!bundle) return Fail(bundle.error());
  record::SessionFile session;
  session.Version = record::kSessionVersion;
  session.Address = record::storedAddress(address);
  session.Seed = story.seed;
  session.Attributes = story.attributes;
  session.Start = story.start;
  auto player = player::NewWithConfig(std::make_shared<const player::Bundle>(std::move(*bundle)),
                                      story.start, session.Config());
  if (!player) return Fail(player.error());
  auto first = player->Advance();
  if (!first) return Fail(first.error());
  session.Ended = first->Kind == player::MomentKind::kEnd;

  {
    if (auto made = record::MakeDirectories(options.session_dir, record::kDirectoryMode); !made) {
      return made;
    }
    auto lock = record::DirectoryLock::Acquire(options.session_dir);
    if (!lock) return Fail(lock.error());
    if (auto saved = record::saveSession(options.session_dir, session, *compiled); !saved) {
      return saved;
    }
  }

  WriteBanner(streams.out, StoryCommand::kSessionStart, player->Account(), story.seed);
  terminal::StreamTextWriter writer(streams.out);
  terminal::RenderTurn(writer, *first);
  streams.out.flush();
  return {};
}

Status sessionStep(Arguments arguments, Streams streams) {
  std::string session_dir;
  FlagSet flags("session step", streams.err);
  flags.StringVar(&session_dir, "session-dir", "", std::string(kSessionDirHelp));
  if (auto parsed = flags.Parse(arguments); !parsed) return parsed;
  if (session_dir.empty()) return Fail("--session-dir is required");
  if (flags.Args().size() != 1) {
    return Fail("usage: talewick-eval session step --session-dir <dir> <response>");
  }
  const std::string& response = flags.Args().front();

  // Held from reading the record to saving it, so a concurrent step waits
  // and then replays this step's response too.
  auto lock = lockForStep(session_dir);
  if (!lock) return Fail(lock.error());

  auto loaded = record::loadSession(session_dir);
  if (!loaded) return Fail(loaded.error());
  record::SessionFile& session = loaded->Session;
  if (session.Ended) return Fail("session has already ended");

  auto bundle = player::DecodeBundle(loaded->Bundle);
  if (!bundle) return Fail(bundle.error());
  auto player = player::Restore(std::make_shared<const player::Bundle>(std::move(*bundle)),
                                session.Start, session.Config(), session.Responses);
  if (!player) return Fail(player.error());
  if (player->Done()) return Fail("session has already ended");

  auto moment = player::RespondAndAdvance(*player, response);
  if (!moment) {
    streams.out << "! " << moment.error().message() << "\n" << std::flush;
    return Fail(moment.error());
  }
  session.Responses.push_back(response);
  if (moment->Kind == player::MomentKind::kEnd) session.Ended = true;
  if (auto saved = record::saveSessionFile(session_dir, session); !saved) return saved;

  terminal::StreamTextWriter writer(streams.out);
  terminal::RenderTurn(writer, *moment);
  streams.out.flush();
  return {};
}

struct SessionCommand {
  std::string_view name;
  Status (*run)(Arguments arguments, Streams streams);
};

constexpr SessionCommand kSessionCommands[] = {
    {"start", sessionStart},
    {"step", sessionStep},
};

}  // namespace

Status RunSession(Arguments arguments, Streams streams) {
  if (arguments.empty()) return Fail("usage: talewick-eval session <start|step> ...");
  for (const SessionCommand& command : kSessionCommands) {
    if (arguments.front() == command.name) return command.run(arguments.subspan(1), streams);
  }
  return Fail(
      Cat("unknown session command ", support::Quote(arguments.front()), "; use start or step"));
}

}  // namespace talewick

#include "session_command.h"

#include <sys/stat.h>

#include <map>
#include <memory>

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
  std::int64_t seed = 42;
  std::string start;
  std::string assets;
  std::string compiler_binary;
  std::map<std::string, std::int64_t> attributes;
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

Status sessionStart(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
                    std::ostream& err_out) {
  StartOptions options;
  FlagSet flags("session start", err_out);
  flags.StringVar(&options.session_dir, "session-dir", "", std::string(kSessionDirHelp));
  flags.Int64Var(&options.seed, "seed", 42, "deterministic D20 random seed");
  flags.StringVar(&options.start, "start", "",
                  "start episode_id when the JSON contains multiple episodes");
  flags.StringVar(&options.assets, "assets", "",
                  "optional local path or URL to assets mapping JSON");
  flags.StringVar(&options.compiler_binary, "dsc", DefaultCompilerBinary(),
                  "local dsc compiler binary");
  flags.Var(attrFlag(&options.attributes), "attr",
            "account attribute override, repeatable (BOLD=12)");
  if (auto parsed = flags.Parse(arguments); !parsed) return parsed;
  if (options.session_dir.empty()) return Fail("--session-dir is required");
  if (flags.Args().size() != 1) {
    return Fail("usage: talewick-eval session start --session-dir <dir> [flags] <path-or-url>");
  }
  const std::string& address = flags.Args().front();

  const source::LoadContext context{&in, source::kFetchTimeLimit};
  auto compiled = loadCompiled(context, address, options.assets, options.compiler_binary, err_out);
  if (!compiled) return Fail(compiled.error());

  auto bundle = player::DecodeBundle(*compiled);
  if (!bundle) return Fail(bundle.error());
  record::SessionFile session;
  session.Version = record::kSessionVersion;
  session.Address = record::storedAddress(address);
  session.Seed = options.seed;
  session.Attributes = options.attributes;
  session.Start = options.start;
  auto player = player::NewWithConfig(std::make_shared<const player::Bundle>(std::move(*bundle)),
                                      options.start, session.Config());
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

  const player::AccountSnapshot account = player->Account();
  out << "Dusk Script Player (session) — future story content stays hidden until you reach it.\n"
      << Cat("Account — Moons ∞ · SAN ", account.SAN, "/", account.SANMax, " · XP ", account.XP,
             " · LV", account.Level, " · D20 seed ", options.seed, "\n");
  terminal::StreamTextWriter writer(out);
  terminal::RenderTurn(writer, *first);
  out.flush();
  return {};
}

Status sessionStep(const std::vector<std::string>& arguments, std::ostream& out,
                   std::ostream& err_out) {
  std::string session_dir;
  FlagSet flags("session step", err_out);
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
    out << "! " << moment.error().message() << "\n" << std::flush;
    return Fail(moment.error());
  }
  session.Responses.push_back(response);
  if (moment->Kind == player::MomentKind::kEnd) session.Ended = true;
  if (auto saved = record::saveSessionFile(session_dir, session); !saved) return saved;

  terminal::StreamTextWriter writer(out);
  terminal::RenderTurn(writer, *moment);
  out.flush();
  return {};
}

}  // namespace

support::Status sessionCmd(const std::vector<std::string>& arguments, std::istream& in,
                           std::ostream& out, std::ostream& err_out) {
  if (arguments.empty()) return Fail("usage: talewick-eval session <start|step> ...");
  const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
  if (arguments[0] == "start") return sessionStart(rest, in, out, err_out);
  if (arguments[0] == "step") return sessionStep(rest, out, err_out);
  return Fail(Cat("unknown session command ", support::Quote(arguments[0]), "; use start or step"));
}

}  // namespace talewick

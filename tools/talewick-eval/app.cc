#include "app.h"

#include "play_command.h"
#include "record/identity.h"
#include "session_command.h"
#include "support/quote.h"
#include "support/strings.h"

namespace talewick {

const std::string_view kUsage =
    "talewick-eval — play Dusk Script stories without reading ahead\n"
    "\n"
    "Usage:\n"
    "  talewick-eval play [flags] <path-or-url>\n"
    "  talewick-eval session start --session-dir <dir> [flags] <path-or-url>\n"
    "  talewick-eval session step --session-dir <dir> <response>\n"
    "  talewick-eval version\n"
    "\n"
    "Input:\n"
    "  Compiled EpisodeJSON object or array: loaded directly.\n"
    "  .ds / .ds.md source: compiled through the IDE-bundled local dsc binary.\n"
    "\n"
    "Play flags:\n"
    "  --assets <path-or-url>  Optional asset mapping for DS compilation.\n"
    "  --dsc <path>            Local dsc compiler (default $REDUZOZEZO_COMPILER_BINARY, then "
    "PATH).\n"
    "  --episode <path-or-url> Additional episode to preload; repeatable.\n"
    "  --receipt <path>        Atomic spoiler-safe ad-hoc terminal receipt.\n"
    "  --trace <path>          Atomic local trace of only the experienced path.\n"
    "  --start <episode-id>    Start episode for a compiled multi-episode bundle.\n"
    "  --stop-after-episode <episode-id>  Finish this episode as slice_completed; preserve its "
    "real exit.\n"
    "  --seed <integer>        Deterministic D20 seed (default 42).\n"
    "  --attr <NAME=VALUE>     Account attribute override; repeatable, cap 24.\n";

support::Status runWithIO(const std::vector<std::string>& arguments, std::istream& in,
                          std::ostream& out, std::ostream& err_out) {
  if (arguments.empty() || arguments[0] == "help" || arguments[0] == "-h" ||
      arguments[0] == "--help") {
    out << kUsage << std::flush;
    return {};
  }
  const std::string& command = arguments[0];
  const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
  if (command == "play") return playCmdWithIO(rest, in, out, err_out);
  if (command == "session") return sessionCmd(rest, in, out, err_out);
  if (command == "version" || command == "--version") {
    out << record::BuildVersion() << '\n' << std::flush;
    return {};
  }
  return support::Fail(
      support::Cat("unknown command ", support::Quote(command),
                   "; use talewick-eval play <address> or talewick-eval session start <address>"));
}

}  // namespace talewick

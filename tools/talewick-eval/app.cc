/*
 * Picks a command by the first argument and runs it with the rest. Run searches one table of names
 * and function pointers, in which several spellings can share a function. Errors travel back as a
 * Status and are not printed here, while the usage and version text go straight to the output
 * stream.
 */
#include "app.h"

#include "record/identity.h"
#include "support/quote.h"
#include "support/strings.h"

namespace talewick {

// The extern declaration in app.h gives this constant external linkage; a namespace-scope const
// would otherwise be private to its own source file.
const std::string_view kUsage =
    "talewick-eval — play Dusk Script stories without reading ahead\n"
    "\n"
    "Usage:\n"
    "  talewick-eval play [flags] <path-or-url>\n"
    "  talewick-eval session start --session-dir <dir> [flags] <path-or-url>\n"
    "  talewick-eval session step --session-dir <dir> [--format text|json] <response>\n"
    "  talewick-eval session show --session-dir <dir> [--format text|json]\n"
    "  talewick-eval explore [flags] <path-or-url>\n"
    "  talewick-eval compat (--session-dir <dir> | --trace <file>) [--format text|json] "
    "[--migrate] <new-story-address>...\n"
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
    "  --format <text|json>    Terminal text, or a JSON Lines transcript of moments and "
    "responses.\n"
    "  --attr <NAME=VALUE>     Account attribute override; repeatable, cap 24.\n";

namespace {

// The arguments are ignored, so "help play" prints the same text as "help".
support::Status printUsage(Arguments, Streams streams) {
  streams.out << kUsage << std::flush;
  return {};
}

support::Status printVersion(Arguments, Streams streams) {
  streams.out << record::BuildVersion() << '\n' << std::flush;
  return {};
}

// The name is matched exactly, with no prefixes. The function receives only what follows the name,
// so an entry cannot tell which spelling was used.
struct Command {
  std::string_view name;
  support::Status (*run)(Arguments arguments, Streams streams);
};

// The help and version forms are commands too, so one lookup serves all.
constexpr Command kCommands[] = {
    {"play", RunPlay},     {"session", RunSession},   {"explore", RunExplore},
    {"compat", RunCompat}, {"version", printVersion}, {"--version", printVersion},
    {"help", printUsage},  {"-h", printUsage},        {"--help", printUsage},
};

}  // namespace

support::Status Run(Arguments arguments, Streams streams) {
  // This must come before the loop, since front() on an empty span is undefined.
  if (arguments.empty()) return printUsage(arguments, streams);
  for (const Command& command : kCommands) {
    // For "session step yes" RunSession gets "step" and "yes"; for a bare "play" RunPlay gets an
    // empty span.
    if (arguments.front() == command.name) return command.run(arguments.subspan(1), streams);
  }
  return support::Fail(
      support::Cat("unknown command ", support::Quote(arguments.front()),
                   "; use talewick-eval play <address> or talewick-eval session start <address>"));
}

}  // namespace talewick

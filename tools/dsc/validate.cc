// dsc validate <file> [--assets mapping.json]
#include <optional>
#include <ostream>

#include "commands.h"
#include "compilation/compile_source.h"
#include "emitter/asset_resolver.h"
#include "flags.h"
#include "gathered_lines.h"
#include "resolver/resolver.h"
#include "support/read_file.h"
#include "support/result.h"

namespace dsc {

int RunValidate(Arguments arguments, Streams streams) {
  const CommandOptions options = ParseFlags(arguments);
  if (options.Target.empty()) {
    streams.err << "error: validate requires a file argument\n";
    return 1;
  }
  support::Result<std::string> source = support::ReadWholeFile(options.Target);
  if (!source) {
    streams.err << "error: " << source.error().message() << '\n';
    return 1;
  }

  // "--assets" adds an emit trial: the episode is emitted through the
  // mapping even when it breaks rules (the JSON is discarded), and every
  // emitter warning is printed as "warning: %s" before any validation entry.
  // A syntax error outranks a mapping that does not load.
  std::optional<support::Result<resolver::Resolver>> mapping;
  if (!options.AssetsPath.empty()) mapping = resolver::LoadMapping(options.AssetsPath);
  const bool trial = mapping && mapping->has_value();
  const emitter::NoopResolver noopResolver;
  const compilation::SourceOutcome outcome = compilation::CompileSource(
      *source, trial ? static_cast<const emitter::AssetResolver&>(**mapping) : noopResolver,
      trial ? compilation::Emission::kAlways : compilation::Emission::kNever);

  // The syntax error is printed as it is, without the "parse %s:" context
  // that compile adds.
  if (outcome.Reached == compilation::Stage::kParse) {
    streams.err << "error: " << outcome.Failure.message() << '\n';
    return 1;
  }
  if (mapping && !trial) {
    streams.err << "error: " << mapping->error().message() << '\n';
    return 1;
  }
  if (outcome.Reached == compilation::Stage::kEmit) {
    streams.err << "error: " << outcome.Failure.message() << '\n';
    return 1;
  }
  GatheredLines report(streams.err);
  for (const emitter::Warning& warning : outcome.Warnings) report.Add("warning: ", warning.Message);
  for (const validator::Error& error : outcome.Errors) report.Add(error.Text());
  report.Finish();
  if (!outcome.Errors.empty()) return 1;
  streams.out << "OK\n";
  return 0;
}

}  // namespace dsc

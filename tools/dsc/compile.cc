// dsc compile <file.ds|file.ds.md|dir/> [--assets mapping.json] [-o output.json]
#include <optional>
#include <ostream>
#include <string>

#include "commands.h"
#include "compilation/compile_path.h"
#include "emitter/asset_resolver.h"
#include "flags.h"
#include "print_diagnostics.h"
#include "resolver/resolver.h"
#include "support/atomic_file.h"
#include "support/result.h"
#include "support/same_file.h"

namespace dsc {
namespace {

const emitter::NoopResolver noopResolver;

}  // namespace

int RunCompile(Arguments arguments, Streams streams) {
  const CommandOptions options = ParseFlags(arguments);
  if (options.Target.empty()) {
    streams.err << "error: compile requires a file or directory argument\n";
    return 1;
  }

  // A typo must not replace an input with the output.
  for (const std::string& input : {options.Target, options.AssetsPath}) {
    if (!options.OutputPath.empty() && !input.empty() &&
        support::NamesSameFile(options.OutputPath, input)) {
      streams.err << "error: output " << options.OutputPath << " is the same file as input "
                  << input << '\n';
      return 1;
    }
  }

  // The mapping is loaded before the target is looked at.
  std::optional<resolver::Resolver> mapping;
  if (!options.AssetsPath.empty()) {
    auto loaded = resolver::LoadMapping(options.AssetsPath);
    if (!loaded) {
      streams.err << "error: " << loaded.error().message() << '\n';
      return 1;
    }
    mapping = *std::move(loaded);
  }
  const emitter::AssetResolver& resolver =
      mapping ? static_cast<const emitter::AssetResolver&>(*mapping) : noopResolver;

  compilation::PathOutcome compiled = compilation::CompilePath(options.Target, resolver);
  PrintDiagnostics(compiled.Diagnostics, streams.err);
  const support::Result<std::string>& json = compiled.Json;
  if (!json) {
    streams.err << "error: " << json.error().message() << '\n';
    return 1;
  }

  if (options.OutputPath.empty()) {
    streams.out << *json << '\n';
    return 0;
  }
  // Through a temporary file and a rename: the reader of the output never
  // sees a partial document, and a failed write leaves the old one. A new
  // file gets rw-r--r--, an existing one keeps its bits.
  if (auto written =
          support::ReplaceFileAtomically(options.OutputPath, *json, support::kGeneratedFileOptions);
      !written) {
    streams.err << "error writing output: " << written.error().message() << '\n';
    return 1;
  }
  streams.err << "wrote " << options.OutputPath << '\n';
  return 0;
}

}  // namespace dsc

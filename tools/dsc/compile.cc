// dsc compile <file.ds|file.ds.md|dir/> [--assets mapping.json] [-o output.json] [-j N]
#include <cstdint>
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
#include "support/decimal.h"
#include "support/quote.h"
#include "support/result.h"
#include "support/same_file.h"
#include "support/strings.h"

namespace dsc {
namespace {

const emitter::NoopResolver noopResolver;

// More threads than this gain nothing on any machine the compile runs on,
// and a typo such as "-j 80000" must not start that many.
constexpr std::int64_t kMaxJobs = 1024;

// The threads of "-j N": 0 (one per core) without the flag.
support::Result<unsigned> parseJobs(const std::string& text) {
  if (text.empty()) return 0u;
  auto value =
      support::ParseSignedDecimal(text, support::Sign::kOptional, support::Overflow::kClamp);
  if (!value || *value < 1 || *value > kMaxJobs || text.front() == '+') {
    return support::Fail(support::Cat("flag -j must be a whole number from 1 to ", kMaxJobs,
                                      ", not ", support::Quote(text)));
  }
  return static_cast<unsigned>(*value);
}

}  // namespace

int RunCompile(Arguments arguments, Streams streams) {
  const CommandOptions options = ParseFlags(arguments);
  if (options.Target.empty()) {
    streams.err << "error: compile requires a file or directory argument\n";
    return 1;
  }

  auto jobs = parseJobs(options.Jobs);
  if (!jobs) {
    streams.err << "error: " << jobs.error().message() << '\n';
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

  compilation::PathOutcome compiled = compilation::CompilePath(options.Target, resolver, *jobs);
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

// dsc fix <file> [-o output] [--check]
#include <string>

#include "commands.h"
#include "fixer/fixer.h"
#include "fixer/write_file.h"
#include "flags.h"
#include "gathered_lines.h"
#include "parser/parser.h"
#include "support/read_file.h"
#include "support/result.h"

namespace dsc {

int RunFix(Arguments arguments, Streams streams) {
  const CommandOptions options = ParseFlags(arguments, CheckFlag::kRecognised);
  if (options.Target.empty()) {
    streams.err << "error: fix requires a file argument\n";
    return 1;
  }
  const support::Result<std::string> source = support::ReadWholeFile(options.Target);
  if (!source) {
    streams.err << "error: " << source.error().message() << '\n';
    return 1;
  }
  const fixer::FixResult result = fixer::Fix(*source);
  GatheredLines report(streams.err);
  for (const std::string& fix : result.Fixes) report.Add("fixed: ", fix);
  for (const std::string& error : result.Errors) report.Add("error: ", error);
  report.Finish();
  // The repairs are line by line and cannot see the whole structure, so
  // the result is parsed once: a fix that leaves the text unparseable must
  // not look like a success. A warning only; the outcome stays the same.
  if (auto parsed = parser::ParseSource(result.Fixed); !parsed) {
    streams.err << "warning: fixed text still does not parse: " << parsed.error().message() << '\n';
  }

  if (!options.CheckOnly) {
    // The file is rewritten even when nothing changed. Both destinations
    // are replaced atomically: in place the author's only copy is at stake,
    // and a separate output file that already exists must survive a failed
    // write (a full disk) just the same.
    const bool separate_output = !options.OutputPath.empty();
    const std::string& destination = separate_output ? options.OutputPath : options.Target;
    const support::Status written = fixer::ReplaceFileAtomically(destination, result.Fixed);
    if (!written) {
      streams.err << "error writing output: " << written.error().message() << '\n';
      return 1;
    }
    if (!result.Fixes.empty() || separate_output) streams.err << "wrote " << destination << '\n';
  }
  // Repairs never fail the run; only problems left in the text do.
  return result.Errors.empty() ? 0 : 1;
}

}  // namespace dsc

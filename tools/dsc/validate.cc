// dsc validate <file> [--assets mapping.json]
#include <ostream>
#include <vector>

#include "commands.h"
#include "emitter/emitter.h"
#include "flags.h"
#include "parser/parser.h"
#include "resolver/resolver.h"
#include "source_file.h"
#include "support/result.h"
#include "validator/validator.h"

namespace dsc {
namespace {

// The emit trial of "--assets": load the mapping, emit the episode through
// it (the JSON is discarded) and print each emitter warning as
// "warning: %s". A loader or emitter failure comes back as the error, which
// the caller prints before any validation entry.
support::Status runEmitTrial(const std::string& assetsPath, ast::Episode& episode,
                             std::ostream& err) {
  auto mapping = resolver::LoadMapping(assetsPath);
  if (!mapping) return support::Fail(mapping.error());
  emitter::Emitter emitter(*mapping);
  if (auto json = emitter.Emit(episode); !json) return support::Fail(json.error());
  for (const emitter::Warning& warning : emitter.Warnings) {
    err << "warning: " << warning.Message << '\n';
  }
  return {};
}

}  // namespace

int cmdValidate(Arguments args, Streams streams) {
  const CommandOptions options = parseFlags(args);
  if (options.target.empty()) {
    streams.err << "error: validate requires a file argument\n";
    return 1;
  }
  support::Result<std::string> source = readWholeFile(options.target);
  if (!source) {
    streams.err << "error: " << source.error().message() << '\n';
    return 1;
  }
  // The syntax error is printed as it is, without the "parse %s:" context
  // that compile adds.
  auto episode = parser::ParseSource(*source);
  if (!episode) {
    streams.err << "error: " << episode.error().message() << '\n';
    return 1;
  }
  const std::vector<validator::Error> errors = validator::Validate(**episode);

  if (!options.assetsPath.empty()) {
    support::Status trial = runEmitTrial(options.assetsPath, **episode, streams.err);
    if (!trial) {
      streams.err << "error: " << trial.error().message() << '\n';
      return 1;
    }
  }

  if (!errors.empty()) {
    for (const validator::Error& error : errors) streams.err << error.Text() << '\n';
    return 1;
  }
  streams.out << "OK\n";
  return 0;
}

}  // namespace dsc

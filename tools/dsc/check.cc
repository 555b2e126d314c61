// dsc check <file|dir> [--assets mapping.json] [--format text|json|sarif] [--strict]
#include "check/check.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "check/format.h"
#include "commands.h"
#include "compilation/source_walk.h"
#include "flags.h"
#include "resolver/resolver.h"
#include "support/quote.h"
#include "support/read_file.h"
#include "support/result.h"
#include "support/strings.h"
#include "support/system_error.h"

namespace dsc {
namespace {

using support::Cat;
using support::Fail;

struct CheckArguments {
  CommandOptions common;  // target and "--assets", scanned as every command scans them
  check::Format format = check::Format::kText;
  // Held here because the scanner has no stream to report to; RunCheck turns it into an error. A
  // valid format given later does not clear it, so "--format xml --format json" still fails.
  std::optional<std::string> unknownFormat;
  check::Strictness strictness = check::Strictness::kErrorsFail;
};

// "--format" takes the argument after it, whatever it looks like, and a
// trailing one is ignored, as "-o" and "--assets" are; "--strict" is a
// flag wherever it stands. The rest goes to the shared scanner.
CheckArguments scanCheckArguments(Arguments arguments) {
  CheckArguments scanned;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == "--strict") {
      scanned.strictness = check::Strictness::kWarningsFail;
      continue;
    }
    if (arguments[i] == "--format") {
      if (i + 1 == arguments.size()) continue;
      // Stepping i past the value keeps it from being scanned again: in "--format --strict" the
      // second word becomes an unknown format and strictness stays as it was.
      const std::string& value = arguments[++i];
      if (value == "text") {
        scanned.format = check::Format::kText;
      } else if (value == "json") {
        scanned.format = check::Format::kJson;
      } else if (value == "sarif") {
        scanned.format = check::Format::kSarif;
      } else {
        scanned.unknownFormat = value;
      }
      continue;
    }
    // The flag and its value are passed on as a pair, so a value that happens to read "--strict"
    // or "--format" is not taken for a flag of this command. A trailing flag goes on alone, for
    // ParseFlags to deal with.
    if (arguments[i] == "-o" || arguments[i] == "--assets") {
      rest.push_back(arguments[i]);
      if (i + 1 < arguments.size()) rest.push_back(arguments[++i]);
      continue;
    }
    rest.push_back(arguments[i]);
  }
  scanned.common = ParseFlags(rest);
  return scanned;
}

// Yields one document per source, in the order the paths were gathered. The first file that cannot
// be read fails the whole call, and the texts read before it are dropped.
support::Result<std::vector<check::Document>> readDocuments(const std::string& target) {
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0) {
    return Fail(Cat("stat ", target, ": ", support::SystemErrorText(errno)));
  }
  std::vector<std::string> paths;
  // stat follows symbolic links, so a link to a directory is walked like one. Anything else is
  // read as a single file, whatever its extension.
  if (S_ISDIR(info.st_mode)) {
    auto found = compilation::WalkSources(target, [&](const std::string& path) -> support::Status {
      paths.push_back(path);
      return {};
    });
    if (!found) return Fail(found.error());
  } else {
    paths.push_back(target);
  }
  std::vector<check::Document> documents;
  documents.reserve(paths.size());
  for (std::string& path : paths) {
    support::Result<std::string> text = support::ReadWholeFile(path);
    if (!text) return support::WrapFailure(text, Cat("read ", path));
    // The path is moved out last, since the failure message above still needs it.
    documents.push_back(check::Document{std::move(path), *std::move(text)});
  }
  return documents;
}

}  // namespace

// Problems with the arguments, the mapping or reading go to the error stream and end the command
// before anything is checked. Findings go to the output stream, so exit status 1 can come with a
// complete report.
int RunCheck(Arguments arguments, Streams streams) {
  const CheckArguments options = scanCheckArguments(arguments);
  if (options.unknownFormat) {
    streams.err << "error: unknown format " << support::Quote(*options.unknownFormat)
                << " (valid: text, json, sarif)\n";
    return 1;
  }
  if (options.common.Target.empty()) {
    streams.err << "error: check requires a file or directory argument\n";
    return 1;
  }
  // As in compile, the mapping is loaded before the target is looked at.
  std::optional<resolver::Resolver> mapping;
  if (!options.common.AssetsPath.empty()) {
    auto loaded = resolver::LoadMapping(options.common.AssetsPath);
    if (!loaded) {
      streams.err << "error: " << loaded.error().message() << '\n';
      return 1;
    }
    mapping = *std::move(loaded);
  }
  auto documents = readDocuments(options.common.Target);
  if (!documents) {
    streams.err << "error: " << documents.error().message() << '\n';
    return 1;
  }
  check::CheckOptions check_options;
  // The options hold a pointer into mapping, which therefore has to outlive the CheckStory call.
  // Without --assets the field keeps its default.
  if (mapping) check_options.Assets = &*mapping;
  // All documents go in together, in a single call, rather than file by file.
  const std::vector<check::Diagnostic> diagnostics = check::CheckStory(*documents, check_options);
  streams.out << check::FormatDiagnostics(diagnostics, options.format);
  // The report is written before the status is decided, and the strictness affects the status
  // alone: --strict changes no line of the output.
  return check::Fails(diagnostics, options.strictness) ? 1 : 0;
}

}  // namespace dsc

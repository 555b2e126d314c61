#include "compilation/compile_path.h"

#include <sys/stat.h>

#include <cerrno>
#include <string_view>
#include <utility>

#include "compilation/compile_source.h"
#include "compilation/source_walk.h"
#include "support/read_file.h"
#include "support/strings.h"
#include "support/system_error.h"

namespace compilation {
namespace {

using support::Cat;
using support::Fail;

// Reads, parses, validates and emits one source file, adding its findings
// to the list.
support::Result<std::string> compileFileInto(const std::string& path,
                                             const emitter::AssetResolver& resolver,
                                             std::vector<Diagnostic>& diagnostics) {
  support::Result<std::string> source = support::ReadWholeFile(path);
  if (!source) return support::WrapFailure(source, Cat("read ", path));
  SourceOutcome outcome = CompileSource(*source, resolver);
  switch (outcome.Reached) {
    case Stage::kParse:
      return Fail(outcome.Failure.Wrap(Cat("parse ", path)));
    case Stage::kValidate:
      for (const validator::Error& error : outcome.Errors) {
        diagnostics.push_back({Diagnostic::Kind::kError, path, error.Text()});
      }
      return Fail(Cat("compile ", path, ": validation errors \u2014 run `dsc fix ", path,
                      "` to attempt auto-repair"));
    case Stage::kEmit:
      return Fail(outcome.Failure.Wrap(Cat("emit ", path)));
    case Stage::kComplete:
      break;
  }
  for (emitter::Warning& warning : outcome.Warnings) {
    diagnostics.push_back({Diagnostic::Kind::kWarning, path, std::move(warning.Message)});
  }
  return std::move(outcome.Json);
}

// The documents as one JSON array, each re-indented one level deeper. The
// writer escapes every line break inside strings, so each newline in a
// document is a line break of its layout.
std::string joinDocuments(const std::vector<std::string>& documents) {
  if (documents.empty()) return "null";
  std::size_t size = 4;
  for (const std::string& document : documents) size += document.size() * 5 / 4 + 4;
  std::string out;
  out.reserve(size);
  out += '[';
  for (std::size_t i = 0; i < documents.size(); ++i) {
    out += i == 0 ? "\n  " : ",\n  ";
    for (const char c : documents[i]) {
      out += c;
      if (c == '\n') out += "  ";
    }
  }
  out += "\n]";
  return out;
}

}  // namespace

PathOutcome CompileFile(const std::string& path, const emitter::AssetResolver& resolver) {
  PathOutcome outcome;
  outcome.Json = compileFileInto(path, resolver, outcome.Diagnostics);
  return outcome;
}

PathOutcome CompileDirectory(const std::string& directory, const emitter::AssetResolver& resolver) {
  PathOutcome outcome;
  std::vector<std::string> documents;
  auto compile = [&](const std::string& path) -> support::Status {
    auto json = compileFileInto(path, resolver, outcome.Diagnostics);
    if (!json) return Fail(json.error());
    documents.push_back(*std::move(json));
    return {};
  };
  if (auto walked = WalkSources(directory, compile); !walked) {
    outcome.Json = Fail(walked.error());
    return outcome;
  }
  outcome.Json = joinDocuments(documents);
  return outcome;
}

PathOutcome CompilePath(const std::string& path, const emitter::AssetResolver& resolver) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    PathOutcome outcome;
    outcome.Json = Fail(support::SystemError("stat", path, errno));
    return outcome;
  }
  return S_ISDIR(info.st_mode) ? CompileDirectory(path, resolver) : CompileFile(path, resolver);
}

}  // namespace compilation

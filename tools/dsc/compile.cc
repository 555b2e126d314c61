// dsc compile <file.ds|file.ds.md|dir/> [--assets mapping.json] [-o output.json]
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "emitter/emitter.h"
#include "flags.h"
#include "parser/parser.h"
#include "resolver/resolver.h"
#include "source_file.h"
#include "support/atomic_file.h"
#include "support/result.h"
#include "support/strings.h"
#include "support/system_error.h"
#include "validator/validator.h"

namespace dsc {
namespace {

using support::Cat;
using support::Fail;

const emitter::NoopResolver noopResolver;

// Reads, parses, validates and emits one source file. Validation entries and
// emitter warnings are printed here, as they are met.
support::Result<std::string> compileFile(const std::string& path,
                                         const emitter::AssetResolver& resolver,
                                         std::ostream& err) {
  support::Result<std::string> source = readWholeFile(path);
  if (!source) return support::WrapFailure(source, Cat("read ", path));
  auto episode = parser::ParseSource(*source);
  if (!episode) return support::WrapFailure(episode, Cat("parse ", path));
  const std::vector<validator::Error> errors = validator::Validate(**episode);
  if (!errors.empty()) {
    for (const validator::Error& error : errors) {
      err << "error: " << path << ": " << error.Text() << '\n';
    }
    return Fail(Cat("compile ", path, ": validation errors \u2014 run `dsc fix ", path,
                    "` to attempt auto-repair"));
  }
  emitter::Emitter emitter(resolver);
  support::Result<std::string> json = emitter.Emit(**episode);
  if (!json) return support::WrapFailure(json, Cat("emit ", path));
  for (const emitter::Warning& warning : emitter.Warnings) {
    err << "warning: " << path << ": " << warning.Message << '\n';
  }
  return json;
}

bool isSourceFile(std::string_view path) {
  return path.ends_with(".ds.md") || path.ends_with(".ds");
}

std::string joinPath(const std::string& directory, const std::string& name) {
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return Cat(directory, "/", name);
}

// The entry names of a directory in byte order, without "." and "..".
support::Result<std::vector<std::string>> sortedEntries(const std::string& directory) {
  DIR* stream = ::opendir(directory.c_str());
  if (stream == nullptr) return Fail(support::SystemError("open", directory, errno));
  std::vector<std::string> names;
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const int read_error = errno;
  ::closedir(stream);
  if (read_error != 0) return Fail(support::SystemError("read", directory, read_error));
  std::sort(names.begin(), names.end());
  return names;
}

// Depth-first walk in byte order; a subdirectory is visited where its name
// sorts. Symbolic links are never followed into directories, so the walk
// cannot loop; a link whose name marks a source is compiled through.
support::Status walkSources(const std::string& directory, const emitter::AssetResolver& resolver,
                            std::ostream& err, std::vector<std::string>& documents) {
  auto names = sortedEntries(directory);
  if (!names) return Fail(names.error());
  for (const std::string& name : *names) {
    const std::string path = joinPath(directory, name);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
      return Fail(support::SystemError("lstat", path, errno));
    }
    if (S_ISDIR(info.st_mode)) {
      if (auto walked = walkSources(path, resolver, err, documents); !walked) return walked;
      continue;
    }
    if (!isSourceFile(path)) continue;
    auto json = compileFile(path, resolver, err);
    if (!json) return Fail(json.error());
    documents.push_back(*std::move(json));
  }
  return {};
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

support::Result<std::string> compileDir(const std::string& directory,
                                        const emitter::AssetResolver& resolver, std::ostream& err) {
  std::vector<std::string> documents;
  if (auto walked = walkSources(directory, resolver, err, documents); !walked) {
    return Fail(walked.error());
  }
  return joinDocuments(documents);
}

}  // namespace

int cmdCompile(Arguments args, Streams streams) {
  const CommandOptions options = parseFlags(args);
  if (options.target.empty()) {
    streams.err << "error: compile requires a file or directory argument\n";
    return 1;
  }

  // The mapping is loaded before the target is looked at.
  std::optional<resolver::Resolver> mapping;
  if (!options.assetsPath.empty()) {
    auto loaded = resolver::LoadMapping(options.assetsPath);
    if (!loaded) {
      streams.err << "error: " << loaded.error().message() << '\n';
      return 1;
    }
    mapping = *std::move(loaded);
  }
  const emitter::AssetResolver& resolver =
      mapping ? static_cast<const emitter::AssetResolver&>(*mapping) : noopResolver;

  struct stat info {};
  if (::stat(options.target.c_str(), &info) != 0) {
    streams.err << "error: stat " << options.target << ": " << support::SystemErrorText(errno)
                << '\n';
    return 1;
  }
  support::Result<std::string> json = S_ISDIR(info.st_mode)
                                          ? compileDir(options.target, resolver, streams.err)
                                          : compileFile(options.target, resolver, streams.err);
  if (!json) {
    streams.err << "error: " << json.error().message() << '\n';
    return 1;
  }

  if (options.outputPath.empty()) {
    streams.out << *json << '\n';
    return 0;
  }
  // Through a temporary file and a rename: the reader of the output never
  // sees a partial document, and a failed write leaves the old one. A new
  // file gets rw-r--r--, an existing one keeps its bits.
  if (auto written =
          support::ReplaceFileAtomically(options.outputPath, *json, support::kGeneratedFileOptions);
      !written) {
    streams.err << "error writing output: " << written.error().message() << '\n';
    return 1;
  }
  streams.err << "wrote " << options.outputPath << '\n';
  return 0;
}

}  // namespace dsc

// dsc decompile <output.json> [-o output-dir]
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "decompiler/decompiler.h"
#include "flags.h"
#include "support/quote.h"
#include "support/read_file.h"
#include "support/replaced_file_release.h"
#include "support/result.h"
#include "support/same_file.h"
#include "support/strings.h"
#include "support/system_error.h"
#include "support/unchanged_file.h"

namespace dsc {
namespace {

constexpr std::string_view kMappingFileName = "assets_mapping.json";
constexpr std::string_view kSingleEpisodeFileName = "episode.ds.md";

constexpr mode_t kDirectoryMode = 0755;

// Lexical clean-up of a path: "." elements and doubled slashes go, ".."
// folds into its parent where there is one, no trailing slash, and an
// empty result is ".".
std::string cleanPath(std::string_view path) {
  std::string clean = std::filesystem::path(path).lexically_normal().string();
  while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
  return clean.empty() ? "." : clean;
}

// "story.json" gives "story_decompiled" beside it; an input whose name is
// only an extension (".json") gives "ds_decompiled".
std::string defaultOutputDirectory(std::string_view target) {
  const std::size_t slash = target.rfind('/');
  const std::string_view directory =
      slash == std::string_view::npos ? std::string_view() : target.substr(0, slash + 1);
  std::string_view base = slash == std::string_view::npos ? target : target.substr(slash + 1);
  if (const std::size_t dot = base.rfind('.'); dot != std::string_view::npos) {
    base = base.substr(0, dot);
  }
  if (base.empty() || base == ".") base = "ds";
  return cleanPath(support::Cat(directory, base, "_decompiled"));
}

// Whatever the document says, a file name must stay inside the output
// directory: one component, neither "." nor "..", no separator, no NUL.
bool isPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string joinPath(std::string_view directory, std::string_view name) {
  return cleanPath(support::Cat(directory, "/", name));
}

// mkdir -p with the directory mode, creating each missing ancestor.
support::Status makeDirectories(const std::string& directory) {
  const std::filesystem::path path = std::filesystem::path(directory).lexically_normal();
  std::filesystem::path prefix;
  for (const std::filesystem::path& element : path) {
    prefix /= element;
    if (element.empty() || element == "." || element == ".." || element == "/") continue;
    if (::mkdir(prefix.c_str(), kDirectoryMode) == 0) continue;
    const int error_number = errno;
    struct stat status;
    if (error_number == EEXIST && ::stat(prefix.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
      continue;
    }
    return support::Fail(support::SystemError("mkdir", prefix.string(),
                                              error_number == EEXIST ? ENOTDIR : error_number));
  }
  return {};
}

// Through a temporary file and a rename, so that a failed write (a full
// disk) leaves the file of an earlier run as it was. A file that is already
// there keeps its bits; a link, pipe or device at the name is replaced, not
// written through. Nothing is flushed to storage: a run can be repeated,
// and a flush per file would cost more than the rest of the run. A file that
// already holds the bytes (a run repeated over its own output) is left as
// it is, which is what the replacement would have made of it. A file
// replaced is released in the background, since on some file systems its
// release waits for the device.
support::Status writeFile(const std::string& path, std::string_view bytes,
                          support::ReplacedFileRelease& release) {
  return support::ReplaceGeneratedFileUnlessUnchanged(path, bytes, release);
}

// Writes one file and prints its line: "wrote %s" or the error.
bool writeOutput(const std::string& path, std::string_view bytes,
                 support::ReplacedFileRelease& release, std::ostream& err) {
  if (support::Status status = writeFile(path, bytes, release); !status) {
    err << "error writing " << path << ": " << status.error().message() << '\n';
    return false;
  }
  // One piece, so that an unbuffered stream writes the line at once.
  err << support::Cat("wrote ", path, "\n");
  return true;
}

}  // namespace

int RunDecompile(Arguments arguments, Streams streams) {
  const CommandOptions options = ParseFlags(arguments);
  if (options.Target.empty()) {
    streams.err << "error: decompile requires a JSON file argument\n";
    return 1;
  }
  const std::string output_directory =
      options.OutputPath.empty() ? defaultOutputDirectory(options.Target) : options.OutputPath;

  support::Result<std::string> bytes = support::ReadWholeFile(options.Target);
  if (!bytes) {
    streams.err << "error: " << bytes.error().message() << '\n';
    return 1;
  }
  support::Result<decompiler::Result> result = decompiler::Decompile(*bytes);
  if (!result) {
    streams.err << "error: " << result.error().message() << '\n';
    return 1;
  }

  std::vector<std::string_view> names;
  for (const decompiler::EpisodeFile& episode : result->Episodes) {
    names.push_back(result->Episodes.size() == 1 ? kSingleEpisodeFileName
                                                 : std::string_view(episode.Name));
    if (!isPlainFileName(names.back())) {
      streams.err << "error: unsafe episode file name " << support::Quote(names.back()) << '\n';
      return 1;
    }
  }

  // A typo must not replace the input with an output.
  std::vector<std::string> outputs;
  for (std::string_view name : names) outputs.push_back(joinPath(output_directory, name));
  outputs.push_back(joinPath(output_directory, kMappingFileName));
  for (const std::string& path : outputs) {
    if (support::NamesSameFile(path, options.Target)) {
      streams.err << "error: output " << path << " is the same file as input " << options.Target
                  << '\n';
      return 1;
    }
  }

  if (support::Status status = makeDirectories(output_directory); !status) {
    streams.err << "error creating output dir: " << status.error().message() << '\n';
    return 1;
  }
  // Every file replaced is released before the command returns, whichever
  // way it returns.
  support::ReplacedFileRelease release;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!writeOutput(joinPath(output_directory, names[i]), result->Episodes[i].Source, release,
                     streams.err)) {
      return 1;
    }
  }
  if (!writeOutput(joinPath(output_directory, kMappingFileName), result->Mapping, release,
                   streams.err)) {
    return 1;
  }
  for (const decompiler::Warning& warning : result->Warnings) {
    streams.err << "warning: " << warning.Message << '\n';
  }
  return 0;
}

}  // namespace dsc

/*
 * Loads a story from sources or from compiled JSON, and runs the report commands around it.
 * RunStoryReport scans the flags and calls the command's render function, which is expected to
 * call LoadStory itself. Failures end up as one "error: " line and status 1.
 */
#include "story_input.h"

#include <sys/stat.h>

#include "compilation/compile_path.h"
#include "emitter/asset_resolver.h"
#include "print_diagnostics.h"
#include "support/atomic_file.h"
#include "support/read_file.h"
#include "support/strings.h"

namespace dsc {
namespace {

// A path that cannot be examined counts as no directory, so LoadStory goes on to read it as a file
// and reports that error.
bool isDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

support::Result<outline::Story> LoadStory(const std::string& target, std::ostream& err) {
  // A placeholder that both branches below replace.
  support::Result<std::string> document = support::Fail("unread");
  if (compilation::IsSourcePath(target) || isDirectory(target)) {
    // Handles are not resolved: neither command shows a URL.
    const emitter::NoopResolver resolver;
    compilation::PathOutcome compiled = compilation::CompilePath(target, resolver);
    // Printed before the document is checked, so the findings appear even when the compile gave no
    // JSON.
    PrintDiagnostics(compiled.Diagnostics, err);
    document = std::move(compiled.Json);
  } else {
    document = support::ReadWholeFile(target);
  }
  if (!document) return support::Fail(document.error());
  auto story = outline::ReadStory(*document);
  if (!story) return support::WrapFailure(story, target);
  return story;
}

int RunStoryReport(std::string_view command, Arguments arguments, Streams streams,
                   std::span<const FlagDeclaration> declared, RenderStory render) {
  auto flags = ScanNamedFlags(arguments, declared);
  if (!flags) {
    streams.err << "error: " << command << ": " << flags.error().message() << '\n';
    return 1;
  }
  if (flags->positionals.empty()) {
    streams.err << "error: " << command << " requires a file, directory or story.json argument\n";
    return 1;
  }
  auto text = render(*flags, streams.err);
  if (!text) {
    streams.err << "error: " << text.error().message() << '\n';
    return 1;
  }
  // An absent "-o" and an empty one both mean standard output.
  const std::string outputPath(flags->Value("-o"));
  if (outputPath.empty()) {
    streams.out << *text;
    return 0;
  }
  if (auto written =
          support::ReplaceFileAtomically(outputPath, *text, support::kGeneratedFileOptions);
      !written) {
    streams.err << "error: write " << outputPath << ": " << written.error().message() << '\n';
    return 1;
  }
  // This goes to the error stream, like the other messages, leaving standard output to the report
  // text.
  streams.err << "wrote " << outputPath << '\n';
  return 0;
}

}  // namespace dsc

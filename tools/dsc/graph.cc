// dsc graph <file|dir|story.json> [--format dot|mermaid|json]
//           [--level episodes|choices] [--coverage REPORT] [-o FILE]
#include "outline/graph.h"

#include <array>
#include <string_view>

#include "commands.h"
#include "named_flags.h"
#include "outline/coverage.h"
#include "story_input.h"
#include "support/read_file.h"
#include "support/strings.h"

namespace dsc {
namespace {

constexpr FlagDeclaration kGraphFlags[] = {{"--format"}, {"--level"}, {"--coverage"}, {"-o"}};
// A format added here also needs a branch at the end of renderGraph, or it would be drawn as dot.
constexpr std::array<std::string_view, 3> kFormats = {"dot", "mermaid", "json"};
constexpr std::array<std::string_view, 2> kLevels = {"episodes", "choices"};

// Returns the finished text or a failure. Both named choices are settled before the story or the
// coverage report is read, so a bad one costs no loading.
support::Result<std::string> renderGraph(const NamedFlags& flags, std::ostream& err) {
  auto format = OneOf(flags, "--format", kFormats);
  if (!format) return support::Fail(format.error());
  auto level = OneOf(flags, "--level", kLevels);
  if (!level) return support::Fail(level.error());
  // Needs at least one positional argument, as front() on an empty list is undefined.
  auto story = LoadStory(flags.positionals.front(), err);
  if (!story) return support::Fail(story.error());
  // Stays empty without "--coverage". It is declared out here because BuildGraph receives a
  // pointer into it, which must outlive the block that fills it.
  std::optional<outline::Coverage> coverage;
  if (flags.Has("--coverage")) {
    const std::string path(flags.Value("--coverage"));
    auto report = support::ReadWholeFile(path);
    if (!report) return support::WrapFailure(report, "read coverage report");
    auto read = outline::ReadCoverage(*report);
    if (!read) return support::WrapFailure(read, support::Cat("read coverage report ", path));
    coverage = *std::move(read);
  }
  // A null coverage pointer means no report was given; any level other than "choices" draws
  // episodes.
  const outline::Graph graph = outline::BuildGraph(
      *story, *level == "choices" ? outline::Level::kChoices : outline::Level::kEpisodes,
      coverage ? &*coverage : nullptr);
  if (*format == "mermaid") return outline::GraphMermaid(graph);
  if (*format == "json") return outline::GraphJson(graph);
  return outline::GraphDot(graph);
}

}  // namespace

int RunGraph(Arguments arguments, Streams streams) {
  // renderGraph is passed as a callback, so it runs on flags already parsed against kGraphFlags.
  return RunStoryReport("graph", arguments, streams, kGraphFlags, renderGraph);
}

}  // namespace dsc

// dsc graph and dsc stats on a story of 10,000 episodes: from the compiled
// EpisodeJSON, and from the sources (compile included), as the commands run.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "emitter/emitter.h"
#include "outline/graph.h"
#include "outline/stats.h"
#include "outline/story.h"
#include "parser/parser.h"

namespace {

// Times the way from a story to its graph or statistics text, starting either from compiled JSON
// or from source. The episode sources are generated on first use and kept. compileOne turns each
// into JSON, which is either joined into one array for the JSON benchmarks or read and appended
// episode by episode for the source ones. After that both routes end alike, with BuildGraph and
// GraphDot or with CountStory and StatsText.
constexpr int kEpisodes = 10000;

std::string episodeSource(int number) {
  const std::string next = "main:" + std::to_string(number + 1);
  std::string source =
      "@episode main:" + std::to_string(number) + " \"Episode " + std::to_string(number) + "\" {\n";
  source +=
      "  @bg harbor fade\n"
      "  NARRATOR: The ferry leaves you on a pier that smells of salt and tar.\n"
      "  Mira [smile]: You came! I was starting to think the letter never reached you.\n"
      "  YOU: The keeper's letter said it was urgent.\n"
      "  @choice {\n"
      "    @option climb brave \"Take the cliff path\" {\n"
      "      check {\n        attr: BOLD\n        dc: 12\n      }\n"
      "      @if (check.success) {\n        NARRATOR: You find every foothold.\n"
      "      } @else {\n        NARRATOR: A stone turns under your boot.\n      }\n"
      "    }\n"
      "    @option road safe \"Follow the road\" {\n      Mira: The long way, then.\n    }\n"
      "  }\n"
      "  @phone {\n    @text from Keeper: The light failed again tonight.\n  }\n";
  // The last episode just ends, since a link onward would name main:10001, which is not generated.
  // The others go on when TRUST is at least 2 and otherwise stop at bad_ending, so the story is
  // one chain from main:1 to main:10000.
  if (number == kEpisodes) {
    source += "  @gate {\n    @end complete\n  }\n}\n";
  } else {
    source +=
        "  @gate {\n    @if (TRUST >= 2): @next " + next + "\n    @else: @end bad_ending\n  }\n}\n";
  }
  return source;
}

const std::vector<std::string>& sources() {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> list;
    for (int i = 1; i <= kEpisodes; ++i) list.push_back(episodeSource(i));
    return list;
  }();
  return all;
}

// Runs the parser and the emitter only, on a source that must parse. The result is empty when the
// emitter fails.
std::string compileOne(const std::string& source) {
  auto episode = parser::ParseSource(source);
  const emitter::NoopResolver resolver;
  emitter::Emitter emitter(resolver);
  auto json = emitter.Emit(**episode);
  return json ? *json : std::string();
}

// Reads each episode as a story of its own and moves it into the total, in episode order. One that
// cannot be read is left out.
outline::Story storyFromSources() {
  outline::Story story;
  for (const std::string& source : sources()) {
    auto one = outline::ReadStory(compileOne(source));
    if (one) outline::Append(story, *std::move(one));
  }
  return story;
}

const std::string& compiledDocument() {
  static const std::string document = [] {
    std::string joined = "[";
    for (const std::string& source : sources()) {
      // Before the first episode the text is just the bracket, size 1, so no comma is added and
      // the result has the form [a,b,c].
      if (joined.size() > 1) joined += ",";
      joined += compileOne(source);
    }
    return joined + "]";
  }();
  return document;
}

void BM_GraphFromJson(benchmark::State& state) {
  for (auto _ : state) {
    auto story = outline::ReadStory(compiledDocument());
    std::string dot =
        outline::GraphDot(outline::BuildGraph(*story, outline::Level::kChoices, nullptr));
    benchmark::DoNotOptimize(dot);
  }
  state.counters["episodes"] = kEpisodes;
}

void BM_StatsFromJson(benchmark::State& state) {
  for (auto _ : state) {
    auto story = outline::ReadStory(compiledDocument());
    std::string text = outline::StatsText(outline::CountStory(*story, 230));
    benchmark::DoNotOptimize(text);
  }
  state.counters["episodes"] = kEpisodes;
}

void BM_GraphFromSources(benchmark::State& state) {
  // Generates the source texts ahead of the loop, so that the first iteration does not also time
  // building them.
  sources();
  for (auto _ : state) {
    const outline::Story story = storyFromSources();
    std::string dot =
        outline::GraphDot(outline::BuildGraph(story, outline::Level::kChoices, nullptr));
    benchmark::DoNotOptimize(dot);
  }
  state.counters["episodes"] = kEpisodes;
}

void BM_StatsFromSources(benchmark::State& state) {
  sources();
  for (auto _ : state) {
    const outline::Story story = storyFromSources();
    std::string text = outline::StatsText(outline::CountStory(story, 230));
    benchmark::DoNotOptimize(text);
  }
  state.counters["episodes"] = kEpisodes;
}

BENCHMARK(BM_GraphFromJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatsFromJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphFromSources)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatsFromSources)->Unit(benchmark::kMillisecond);

}  // namespace

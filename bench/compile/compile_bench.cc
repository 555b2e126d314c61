// Throughput of the whole compile, and of reading EpisodeJSON back.
//
// BM_DscCompile runs `dsc compile <source> -o <output>` on a generated
// ~10 MB episode: read, lex, parse, validate, emit and write, measured from
// outside the process, with the child's peak resident memory as a counter.
// BM_CompileInProcess runs the same stages in this process, without the file
// I/O, so a regression can be told apart from process costs; BM_EmitToSink
// times the emitter and writer alone, streaming to a sink that keeps nothing,
// on one thread and on eight. BM_ReadJson
// parses a ~32 MiB EpisodeJSON document with json::Document::Parse.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compilation/compile_source.h"
#include "emitter/asset_resolver.h"
#include "emitter/emitter.h"
#include "json/reader.h"
#include "json/writer.h"
#include "parser/parser.h"
#include "support/strings.h"

extern char** environ;

namespace {

// About 10 MB of source: large enough that start-up and per-call costs are
// small against the work per byte.
constexpr std::size_t kSourceBytes = 10 * 1000 * 1000;
// The JSON document size read by BM_ReadJson.
constexpr std::size_t kJsonBytes = 32u << 20;

// One scene that touches most statement kinds and passes validation.
std::string scene(std::size_t index) {
  const std::string id = std::to_string(index);
  return support::Cat(
      "  // scene ", id, "\n", "  @bg forest_", id, " fade\n", "  &music theme_night\n",
      "  &sfx door_creak\n",
      "  NARRATOR: The path forks beneath the old oaks, and the lantern flickers.\n",
      "  Malia [worried]: We should have turned back at the bridge.\n",
      "  YOU: Keep your voice down, just in case.\n", "  @malia bubble sweat\n",
      "  @affection Malia +1\n", "  @choice {\n",
      "    @option left brave \"Take the dark path\" {\n", "      check { attr: courage dc: 12 }\n",
      "      @if (check.success) {\n", "        @signal mark FOUND_MAP\n",
      "        NARRATOR: A map lies under the roots.\n", "      } @else {\n",
      "        @signal int BRUISES +1\n", "      }\n", "    }\n",
      "    @option right safe \"Wait for morning\" {\n", "      @pause\n",
      "      @butterfly \"Malia remembers you waited.\"\n", "    }\n", "  }\n",
      "  @if (left.success && affection.malia >= 3) {\n", "    Malia: You were brave.\n",
      "  } @else @if (BRUISES > 2) {\n", "    INNER_THOUGHT: Everything hurts.\n", "  }\n",
      "  @phone {\n", "    @text from Malia: Are you still out there?\n",
      "    @text to Malia: Almost home.\n", "  }\n",
      "  @cg moonrise \"The moon rises over the ridge.\"\n", "\n");
}

std::string generateSource(std::size_t bytes) {
  std::string source = "@episode bench:01 \"Benchmark\" {\n";
  for (std::size_t index = 0; source.size() < bytes; ++index) source += scene(index);
  source += "  @gate {\n    @if (FOUND_MAP): @next bench:02\n    @else: @end complete\n  }\n}\n";
  return source;
}

std::string compileInProcess(const std::string& source) {
  const emitter::NoopResolver resolver;
  compilation::SourceOutcome outcome = compilation::CompileSource(source, resolver);
  if (outcome.Reached == compilation::Stage::kParse ||
      outcome.Reached == compilation::Stage::kEmit) {
    std::fprintf(stderr, "compile: %s\n", outcome.Failure.message().c_str());
    std::abort();
  }
  if (!outcome.Compiled()) {
    std::fprintf(stderr, "generated source does not validate\n");
    std::abort();
  }
  return std::move(outcome.Json);
}

void BM_CompileInProcess(benchmark::State& state) {
  const std::string source = generateSource(kSourceBytes);
  std::size_t output_bytes = 0;
  for (auto _ : state) {
    std::string json = compileInProcess(source);
    output_bytes = json.size();
    benchmark::DoNotOptimize(json);
  }
  state.counters["source_bytes"] = static_cast<double>(source.size());
  state.counters["json_bytes"] = static_cast<double>(output_bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(source.size()));
}
BENCHMARK(BM_CompileInProcess)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// Counts what it takes and keeps none of it: the emitter and the writer
// alone, without the write to a file.
class CountingSink final : public json::Sink {
 public:
  void Take(std::string& text) override {
    bytes += text.size();
    text.clear();
  }
  void Gather(std::span<const std::string_view> pieces) override {
    for (const std::string_view piece : pieces) bytes += piece.size();
  }
  std::size_t bytes = 0;
};

// Emitting the parsed ~10 MB episode in pieces, as dsc compile does, with
// the steps written on the given number of threads (8: a one-file compile on
// a machine with that many cores).
void BM_EmitToSink(benchmark::State& state) {
  const std::string source = generateSource(kSourceBytes);
  auto episode = parser::ParseSource(source);
  if (!episode) {
    state.SkipWithError(episode.error().message().c_str());
    return;
  }
  const emitter::NoopResolver resolver;
  std::size_t output_bytes = 0;
  for (auto _ : state) {
    emitter::Emitter emitter(resolver);
    emitter.Threads(static_cast<unsigned>(state.range(0)));
    CountingSink sink;
    if (!emitter.Emit(**episode, sink)) {
      state.SkipWithError("emit failed");
      return;
    }
    output_bytes = sink.bytes;
  }
  state.counters["json_bytes"] = static_cast<double>(output_bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(output_bytes));
}
BENCHMARK(BM_EmitToSink)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

#ifdef DSC_PATH
// A scratch directory removed when the benchmark ends.
struct ScratchDir {
  std::filesystem::path path;
  ScratchDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "compile_bench.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
  }
  ~ScratchDir() { std::filesystem::remove_all(path); }
};

void BM_DscCompile(benchmark::State& state) {
  ScratchDir scratch;
  const std::string source_path = (scratch.path / "bench.ds").string();
  const std::string output_path = (scratch.path / "bench.json").string();
  const std::string source = generateSource(kSourceBytes);
  std::ofstream(source_path, std::ios::binary) << source;

  long peak_kilobytes = 0;
  for (auto _ : state) {
    std::vector<std::string> args = {DSC_PATH, "compile", source_path, "-o", output_path};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    if (posix_spawn(&child, DSC_PATH, &actions, nullptr, argv.data(), environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      state.SkipWithError("dsc compile failed");
      return;
    }
    peak_kilobytes = std::max(peak_kilobytes, usage.ru_maxrss);
  }
  const double peak_bytes = static_cast<double>(peak_kilobytes) * 1024.0;
  state.counters["source_bytes"] = static_cast<double>(source.size());
  state.counters["json_bytes"] = static_cast<double>(std::filesystem::file_size(output_path));
  state.counters["peak_rss_bytes"] = peak_bytes;
  state.counters["peak_rss_per_source_byte"] = peak_bytes / static_cast<double>(source.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(source.size()));
}
BENCHMARK(BM_DscCompile)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

// An EpisodeJSON document of about kJsonBytes: the emitted form of a source
// scaled to that size.
std::string generateJson() {
  const std::string probe = compileInProcess(generateSource(1000 * 1000));
  const double ratio = static_cast<double>(probe.size()) / 1e6;
  return compileInProcess(generateSource(static_cast<std::size_t>(kJsonBytes / ratio)));
}

void BM_ReadJson(benchmark::State& state) {
  const std::string json = generateJson();
  for (auto _ : state) {
    auto document = json::Document::Parse(json);
    if (!document) {
      state.SkipWithError(document.error().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(document);
  }
  state.counters["json_bytes"] = static_cast<double>(json.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(json.size()));
}
BENCHMARK(BM_ReadJson)->Unit(benchmark::kMillisecond);

}  // namespace

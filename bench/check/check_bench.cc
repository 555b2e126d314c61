// `dsc check` throughput: a story of generated episodes, one document per
// file as a directory holds them, checked with one thread and with one per
// core, in MB/s of source text. The target is at least 50 MB/s.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "check/check.h"
#include "parser/sample_source.h"

namespace {

// 500 documents of about 100 kB: 50 MB, the size of a long serial.
constexpr int kDocuments = 500;
constexpr std::size_t kDocumentBytes = 100'000;

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

// Each generated episode renamed so that the gates chain main:1 to the
// last one, as a story's files do.
const std::vector<check::Document>& story() {
  static const std::vector<check::Document> documents = [] {
    const std::string sample = parser::GenerateSampleSource(kDocumentBytes);
    std::vector<check::Document> out;
    for (int i = 1; i <= kDocuments; ++i) {
      std::string text = sample;
      replaceAll(text, "main:02", "next:" + std::to_string(i + 1));
      replaceAll(text, "main:01", "next:" + std::to_string(i));
      out.push_back(check::Document{"story/" + std::to_string(i) + ".ds", std::move(text)});
    }
    return out;
  }();
  return documents;
}

std::int64_t storyBytes() {
  std::int64_t bytes = 0;
  for (const check::Document& document : story())
    bytes += static_cast<std::int64_t>(document.Text.size());
  return bytes;
}

void BM_CheckStory(benchmark::State& state) {
  check::CheckOptions options;
  options.Threads = static_cast<unsigned>(state.range(0));  // 0: one per core
  std::size_t findings = 0;
  for (auto _ : state) {
    const std::vector<check::Diagnostic> diagnostics = check::CheckStory(story(), options);
    findings = diagnostics.size();
    benchmark::DoNotOptimize(findings);
  }
  state.SetBytesProcessed(state.iterations() * storyBytes());
  state.counters["findings"] = static_cast<double>(findings);
}
BENCHMARK(BM_CheckStory)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

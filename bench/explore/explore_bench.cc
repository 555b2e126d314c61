// Explorer speed on the bundled sample story (compiled in-process once):
// random runs per second on one thread and scaled up to 8 threads, and the
// time of an exhaustive search.
//
//   explore_bench --benchmark_filter=Random   runs/s (items_per_second) per
//                                             thread count; divide by the
//                                             threads for the per-core rate
//   explore_bench --benchmark_filter=LeastUsed the same for the least-used policy
//   explore_bench --benchmark_filter=Exhaustive
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

#include "compilation/compile_path.h"
#include "emitter/asset_resolver.h"
#include "explore/explore.h"
#include "player/bundle.h"

namespace {

// The sample compiled and decoded, or the reason it could not be.
support::Result<std::shared_ptr<const player::Bundle>> CompileSample() {
  const emitter::NoopResolver resolver;
  compilation::PathOutcome compiled = compilation::CompileDirectory(DUSK_EXAMPLES, resolver);
  if (!compiled.Json) return support::WrapFailure(compiled.Json, "compile the sample");
  auto decoded = player::DecodeBundle(*compiled.Json);
  if (!decoded) return support::WrapFailure(decoded, "decode the sample");
  return std::make_shared<const player::Bundle>(std::move(*decoded));
}

// Null (and the benchmark skipped) when the sample does not compile.
std::shared_ptr<const player::Bundle> SampleBundle(benchmark::State& state) {
  static const auto sample = CompileSample();
  if (!sample) {
    state.SkipWithError(sample.error().message().c_str());
    return nullptr;
  }
  return *sample;
}

// Runs per thread per iteration: enough that starting the threads and
// building the coverage table are a small part of the time.
constexpr std::int64_t kRunsPerThread = 20'000;

void BM_RandomRuns(benchmark::State& state) {
  const auto bundle = SampleBundle(state);
  if (bundle == nullptr) return;
  explore::Options options;
  options.jobs = static_cast<int>(state.range(0));
  options.runs = kRunsPerThread * options.jobs;
  std::int64_t runs = 0;
  const std::clock_t cpu_start = std::clock();
  for (auto _ : state) {
    auto report = explore::Explore(bundle, options);
    if (!report || report->runs != options.runs) {
      state.SkipWithError("explore failed");
      return;
    }
    runs += report->runs;
  }
  state.SetItemsProcessed(runs);
  state.counters["runs_per_second_per_thread"] = benchmark::Counter(
      static_cast<double>(runs) / static_cast<double>(options.jobs), benchmark::Counter::kIsRate);
  // Runs per second of processor time over all threads: it stays flat as
  // threads are added unless they slow each other down, whatever else the
  // machine is running.
  const double cpu_seconds = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
  state.counters["runs_per_cpu_second"] = static_cast<double>(runs) / cpu_seconds;
}
BENCHMARK(BM_RandomRuns)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_RandomRunsLeastUsed(benchmark::State& state) {
  const auto bundle = SampleBundle(state);
  if (bundle == nullptr) return;
  explore::Options options;
  options.jobs = static_cast<int>(state.range(0));
  options.runs = kRunsPerThread * options.jobs;
  options.policy = explore::Policy::kLeastUsed;
  for (auto _ : state) {
    auto report = explore::Explore(bundle, options);
    if (!report) state.SkipWithError("explore failed");
  }
  state.SetItemsProcessed(state.iterations() * options.runs);
}
// On 8 threads the threads wait for each other at every batch.
BENCHMARK(BM_RandomRunsLeastUsed)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ExhaustiveSample(benchmark::State& state) {
  const auto bundle = SampleBundle(state);
  if (bundle == nullptr) return;
  explore::Options options;
  options.mode = explore::Mode::kExhaustive;
  for (auto _ : state) {
    auto report = explore::Explore(bundle, options);
    if (!report || !report->exhausted) state.SkipWithError("search not exhausted");
    benchmark::DoNotOptimize(report);
  }
}
BENCHMARK(BM_ExhaustiveSample)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Front-end throughput: lexing alone and lexing plus parsing of a generated
// ~10 MB episode that holds every construct, in MB/s of source text, and
// the peak heap held while parsing it, as a multiple of the source size.
// BM_FrontEnd times what `dsc compile` runs before emitting (lex, parse and
// validate) on 1 MiB and 10 MiB episodes, on one thread and on eight;
// BM_LexAndParse takes the thread count too.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <map>
#include <new>
#include <string>

#include "lexer/lexer.h"
#include "parser/parser.h"
#include "parser/sample_source.h"
#include "validator/validator.h"

namespace {

// Heap accounting for the peak-memory figure. It is switched on only while
// that figure is taken, so the timed runs pay one branch per allocation.
// The benchmark is single-threaded.
bool counting = false;
std::int64_t current_bytes = 0;
std::int64_t peak_bytes = 0;

void* countedAllocate(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) {
    throw std::bad_alloc();
  }
  if (counting) {
    current_bytes += static_cast<std::int64_t>(malloc_usable_size(block));
    peak_bytes = current_bytes > peak_bytes ? current_bytes : peak_bytes;
  }
  return block;
}

void countedFree(void* block) {
  if (block != nullptr) {
    if (counting) {
      current_bytes -= static_cast<std::int64_t>(malloc_usable_size(block));
    }
    std::free(block);
  }
}

constexpr std::size_t kSourceBytes = 10u << 20;

const std::string& source() {
  static const std::string text = parser::GenerateSampleSource(kSourceBytes);
  return text;
}

// Generated once per size.
const std::string& sourceOf(std::size_t bytes) {
  static std::map<std::size_t, std::string> texts;
  auto [found, added] = texts.try_emplace(bytes);
  if (added) found->second = parser::GenerateSampleSource(bytes);
  return found->second;
}

// The most heap held at any moment of one parse (the tree and what the
// parser keeps meanwhile), as a multiple of the source size. Registered
// first: the node pool keeps the blocks of freed trees for the next parse,
// which after the other runs would take no new heap for its nodes.
void BM_PeakHeap(benchmark::State& state) {
  const std::string& text = source();
  for (auto _ : state) {
    current_bytes = 0;
    peak_bytes = 0;
    counting = true;
    auto episode = parser::ParseSource(text);
    const std::int64_t tree_bytes = current_bytes;
    episode = support::Fail("released");
    counting = false;
    state.counters["peak_heap_x_source"] = static_cast<double>(peak_bytes) / text.size();
    state.counters["tree_heap_x_source"] = static_cast<double>(tree_bytes) / text.size();
  }
}
BENCHMARK(BM_PeakHeap)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Lex(benchmark::State& state) {
  const std::string& text = source();
  std::size_t tokens = 0;
  for (auto _ : state) {
    lexer::Lexer lexer(text);
    while (lexer.NextToken().Type != token::Type::kEof) {
      ++tokens;
    }
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["tokens"] = static_cast<double>(tokens / state.iterations());
}
BENCHMARK(BM_Lex)->Unit(benchmark::kMillisecond);

// On the given number of threads: more than one parses the episode in
// sections side by side (the heap accounting above is off while it runs, so
// the threads share nothing of it).
void BM_LexAndParse(benchmark::State& state) {
  const std::string& text = source();
  const auto threads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    auto episode = parser::ParseSourceOnThreads(text, threads);
    if (!episode) {
      state.SkipWithError(episode.error().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(episode);
    // Releasing the tree is measured on its own below. Trimming hands the
    // next parse a heap as clean as a fresh process has; otherwise it pays
    // for glibc consolidating the chunks this tree left behind.
    state.PauseTiming();
    episode->reset();
    malloc_trim(0);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["source_MB"] = static_cast<double>(text.size()) / (1 << 20);
}
BENCHMARK(BM_LexAndParse)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The whole front-end cost a command pays: lex, parse and release the tree.
void BM_LexParseAndRelease(benchmark::State& state) {
  const std::string& text = source();
  for (auto _ : state) {
    auto episode = parser::ParseSource(text);
    if (!episode) {
      state.SkipWithError(episode.error().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(episode);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LexParseAndRelease)->Unit(benchmark::kMillisecond);

// Lex, parse and validate of a 1 MiB or 10 MiB episode on the given number
// of threads: the parse in sections, the validation in parts.
void BM_FrontEnd(benchmark::State& state) {
  const std::string& text = sourceOf(static_cast<std::size_t>(state.range(0)));
  const auto threads = static_cast<unsigned>(state.range(1));
  for (auto _ : state) {
    auto episode = parser::ParseSourceOnThreads(text, threads);
    if (!episode) {
      state.SkipWithError(episode.error().message().c_str());
      return;
    }
    const std::vector<validator::Error> errors = validator::Validate(**episode, threads);
    benchmark::DoNotOptimize(errors.data());
    // A one-file compile never frees its tree; nor is that timed here.
    state.PauseTiming();
    episode->reset();
    malloc_trim(0);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FrontEnd)
    ->ArgNames({"bytes", "threads"})
    ->ArgsProduct({{1 << 20, 10 << 20}, {1, 8}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

void* operator new(std::size_t size) { return countedAllocate(size); }
void* operator new[](std::size_t size) { return countedAllocate(size); }
void operator delete(void* block) noexcept { countedFree(block); }
void operator delete[](void* block) noexcept { countedFree(block); }
void operator delete(void* block, std::size_t) noexcept { countedFree(block); }
void operator delete[](void* block, std::size_t) noexcept { countedFree(block); }

BENCHMARK_MAIN();

// Throughput of Fix over a large generated source.
//
// The source repeats a realistic episode scene with a repair on roughly one
// line in five (legacy spellings, casing, trailing white space, unquoted
// notes), so both the untouched path and the repair paths are measured.
#include <benchmark/benchmark.h>

#include <string>

#include "fixer/fixer.h"
#include "support/strings.h"

namespace {

// About 10 MB: large enough that per-call overhead does not matter.
constexpr std::size_t kSourceBytes = 10 * 1024 * 1024;

std::string scene(std::size_t index) {
  const std::string id = std::to_string(index);
  return support::Cat("// scene ", id, "\n", "@bg set forest_", id, "\n", "@music theme_night\n",
                      "&sfx door_creak\n",
                      "NARRATOR: The path forks beneath the old oaks, and the lantern flickers.\n",
                      "@Malia worried\n", "MALIA: We should have turned back at the bridge.   \n",
                      "@MALIA: Do you hear that?\n",
                      "YOU [whisper]: Keep your voice down {just in case}.\n",
                      "@affection MALIA +1\n", "&choice {\n", "  @option left_", id,
                      " brave \"Take the dark path\" {\n", "    @check { attr: courage dc: 12 }\n",
                      "    @if check.success {\n", "      @signal FOUND_MAP_", id, "\n", "    }\n",
                      "  }\n", "  @option right_", id, " safe \"Wait for morning\" {\n",
                      "    @pause\n", "    @butterfly Malia remembers you waited\n", "  }\n", "}\n",
                      "INNER_THOUGHT: Something moves between the trees.\n",
                      "@cg moonrise \"The moon rises over the ridge.\"\n", "\n");
}

std::string generateSource() {
  std::string source = "@episode ep_bench {\n";
  for (std::size_t index = 0; source.size() < kSourceBytes; ++index) source += scene(index);
  source += "@gate {\n  @next ep_next\n}\n}\n";
  return source;
}

void BM_Fix(benchmark::State& state) {
  const std::string source = generateSource();
  for (auto _ : state) {
    fixer::FixResult result = fixer::Fix(source);
    benchmark::DoNotOptimize(result);
  }
  state.counters["source_bytes"] = static_cast<double>(source.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(source.size()));
}
BENCHMARK(BM_Fix)->Unit(benchmark::kMillisecond);

}  // namespace

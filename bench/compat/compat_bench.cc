// talewick-eval compat on a session of N stored responses (1,000 in the
// headline figure): decoding both stories, replaying the old one to get the
// moments the reader saw, and replaying and comparing the new one. The
// responses come from the scripted reader the long-session test uses, so
// choices, checks, rerolls, revives and level-ups all occur.
#include <memory>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "compat/compat.h"
#include "player/bundle.h"
#include "player/player.h"
#include "record/file_io.h"
#include "record/session_script_testing.h"
#include "terminal/play_loop.h"

namespace {

struct Fixture {
  std::string story;
  std::vector<std::string> responses;
  std::string error;
};

Fixture MakeFixture(std::size_t responses) {
  Fixture fixture;
  auto story = record::ReadWholeFile(SESSION_LOOP_STORY);
  if (!story) {
    fixture.error = story.error().message();
    return fixture;
  }
  fixture.story = std::move(*story);
  auto bundle = player::DecodeBundle(fixture.story);
  if (!bundle) {
    fixture.error = bundle.error().message();
    return fixture;
  }
  auto player = player::NewWithConfig(std::make_shared<const player::Bundle>(std::move(*bundle)),
                                      "", player::Config{"", 42, {}});
  if (!player) {
    fixture.error = player.error().message();
    return fixture;
  }
  record::testing::StringWriter screen;
  record::testing::ScriptedReader reader(screen, responses);
  // Ends when the script's input runs out.
  (void)terminal::Play(*player, reader, screen, nullptr);
  fixture.responses = reader.responses;
  return fixture;
}

void BM_CompatSession(benchmark::State& state) {
  const Fixture fixture = MakeFixture(static_cast<std::size_t>(state.range(0)));
  if (!fixture.error.empty()) {
    state.SkipWithError(fixture.error.c_str());
    return;
  }
  const compat::Start start{"", player::Config{"", 42, {}}};
  for (auto _ : state) {
    auto old_bundle = player::DecodeBundle(fixture.story);
    auto new_bundle = player::DecodeBundle(fixture.story);
    if (!old_bundle || !new_bundle) {
      state.SkipWithError("decode failed");
      return;
    }
    auto old = compat::ReplayPath(std::make_shared<const player::Bundle>(std::move(*old_bundle)),
                                  start, fixture.responses);
    if (!old) {
      state.SkipWithError(old.error().message().c_str());
      return;
    }
    const compat::Report report = compat::Compare(
        *old, std::make_shared<const player::Bundle>(std::move(*new_bundle)), start);
    if (report.Result != compat::Verdict::kIdentical) {
      state.SkipWithError("the same story did not compare identical");
      return;
    }
    benchmark::DoNotOptimize(report);
  }
  state.counters["responses"] = static_cast<double>(fixture.responses.size());
}
BENCHMARK(BM_CompatSession)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

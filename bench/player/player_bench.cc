// Player engine throughput: moments per second through Advance and Respond
// on a generated story, and the cost of decoding a large bundle and creating
// a player over it (which scans the whole story once).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "player/bundle.h"
#include "player/player.h"
#include "support/strings.h"

namespace {

using support::Cat;

// One episode of mixed content: narration, dialogue, stage and audio lines,
// signals, an if, pauses, a safe and a brave choice.
std::string Episode(int index, bool last) {
  std::string steps;
  int id = 0;
  // Ids are a counter padded to four digits plus a tag. One episode draws 43 of them (2 up front,
  // 9 in each of the four blocks, 5 in the two choices), so the counter stays below 100 and two
  // prefixes are enough.
  const auto next_id = [&](std::string_view tag) {
    return Cat(++id < 10 ? "000" : "00", id, "_", tag);
  };
  // Puts the separator before each step but the first, so the joined text fits between the
  // brackets of the steps array without a trailing comma.
  const auto add = [&](const std::string& step) {
    if (!steps.empty()) steps += ",\n";
    steps += step;
  };
  add(Cat(R"({"id":")", next_id("bg"),
          R"(","name":"street","transition":"fade","type":"bg","url":""})"));
  add(Cat(R"({"id":")", next_id("mus"), R"(","name":"theme","type":"music","url":""})"));
  for (int block = 0; block < 4; ++block) {
    add(Cat(R"({"id":")", next_id("nar"),
            R"(","text":"The rain keeps falling over the quiet street, block )", block,
            R"(.","type":"narrator"})"));
    add(Cat(R"({"character":"ann","id":")", next_id("dlg"),
            R"(","text":"We should go before the lights go out.","type":"dialogue"})"));
    add(Cat(R"({"id":")", next_id("you"),
            R"(","text":"She is right, as usual.","type":"inner_thought"})"));
    // An inner array puts two steps at one position of the list, so grouped steps are decoded and
    // played too.
    add(Cat(R"([{"character":"Ann","id":")", next_id("char"),
            R"(","look":"smile","type":"char_show","url":""},{"id":")", next_id("sfx"),
            R"(","name":"door","type":"sfx","url":""}])"));
    add(Cat(R"({"id":")", next_id("sig"),
            R"(","kind":"int","name":"trust","op":"+","type":"signal","value":1})"));
    // Tests the variable that the signal above has just raised. Counting from 0, the first block
    // leaves trust at 1 and the condition fails; the second makes it 2 and it holds.
    add(Cat(
        R"({"condition":{"left":{"kind":"value","name":"trust"},"op":">=","right":{"kind":"literal","value":2},"type":"comparison"},"id":")",
        next_id("ctrl"), R"(","then":[{"id":")", next_id("nar"),
        R"(","text":"Ann trusts you.","type":"narrator"}],"type":"if"})"));
    add(Cat(R"({"id":")", next_id("pau"), R"(","type":"pause"})"));
  }
  add(Cat(
      R"({"id":")", next_id("ch"), R"(","options":[{"id":"stay","mode":"safe","steps":[{"id":")",
      next_id("nar"),
      R"(","text":"You stay.","type":"narrator"}],"text":"Stay"},{"id":"go","mode":"safe","text":"Go"}],"type":"choice"})"));
  // The nested if depends on the result of this option's check and has no else branch, so a failed
  // check adds no line here.
  add(Cat(
      R"({"id":")", next_id("ch"),
      R"(","options":[{"check":{"attr":"bold","dc":12},"id":"climb","mode":"brave","steps":[{"condition":{"result":"success","type":"check"},"id":")",
      next_id("ctrl"), R"(","then":[{"id":")", next_id("nar"),
      R"(","text":"You made it.","type":"narrator"}],"type":"if"}],"text":"Climb"}],"type":"choice"})"));
  // Gates chain the episodes in index order: episode 3 names ep:4, the episode_id that the next
  // call builds. The last one gets null, so no gate names an episode the document lacks.
  const std::string gate = last ? "null" : Cat(R"({"next":"ep:)", index + 1, "\"}");
  return Cat(R"({"branch_key":"ep","ds_contract_version":"4.0.0","ending":null,"episode_id":"ep:)",
             index, R"(","gate":)", gate, R"(,"seq":)", index, R"(,"steps":[)", steps,
             R"(],"title":"Episode )", index, "\"}");
}

std::string Story(std::size_t bytes) {
  std::string document = "[";
  // Episodes are generated until the document reaches the size.
  std::string probe = Episode(1, false);
  // The count is fixed up front from one probe, with 2 bytes for the separator: a probe of 4998
  // bytes would turn 1 << 20 into 209 + 1 = 210 episodes. The extra one makes up for the division
  // rounding down and gives a tiny size at least one episode. Higher indexes have more digits, so
  // the size is met only roughly.
  const std::size_t count = bytes / (probe.size() + 2) + 1;
  for (std::size_t i = 1; i <= count; ++i) {
    if (i > 1) document += ",\n";
    document += Episode(static_cast<int>(i), i == count);
  }
  return document + "]";
}

// The fixed response script.
std::string Response(const player::Moment& moment) {
  switch (moment.Kind) {
    case player::MomentKind::kChoice:
      return "1";
    case player::MomentKind::kCheck:
      // A failed check is rerolled only while Reroll is below 2, then accepted as it stands.
      return moment.Check->Success || moment.Check->Reroll >= 2 ? "accept" : "reroll";
    case player::MomentKind::kDead:
      return "revive";
    case player::MomentKind::kLevelUp:
      return "later";
    default:
      return "";
  }
}

void BM_PlayMoments(benchmark::State& state) {
  const std::string document = Story(1 << 20);
  auto decoded = player::DecodeBundle(document);
  if (!decoded) {
    state.SkipWithError(decoded.error().message().c_str());
    return;
  }
  const auto bundle = std::make_shared<const player::Bundle>(std::move(*decoded));
  std::int64_t moments = 0;
  for (auto _ : state) {
    // Each pass needs a fresh player because the loop below runs it to its end; the const bundle
    // is shared by all passes. Creation is inside the timed part, so it weighs on the moments per
    // second.
    auto created = player::NewWithConfig(bundle, "", player::Config{});
    if (!created) {
      state.SkipWithError(created.error().message().c_str());
      return;
    }
    player::Player& player = *created;
    while (!player.Done()) {
      auto moment = player.Advance();
      if (!moment) {
        state.SkipWithError(moment.error().message().c_str());
        return;
      }
      ++moments;
      benchmark::DoNotOptimize(moment->Lines.data());
      // The end moment has been counted above but takes no response, so the loop is left before
      // Respond.
      if (moment->Kind == player::MomentKind::kEnd) break;
      if (!player.Respond(Response(*moment))) {
        state.SkipWithError("response refused");
        return;
      }
    }
  }
  state.counters["document_bytes"] = static_cast<double>(document.size());
  state.counters["moments"] = benchmark::Counter(static_cast<double>(moments));
  // The library divides this total by the measured time. The plain counter above is the same total
  // over all passes, not a figure for one.
  state.counters["moments_per_second"] =
      benchmark::Counter(static_cast<double>(moments), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlayMoments)->Unit(benchmark::kMillisecond);

void BM_DecodeAndCreate32MiB(benchmark::State& state) {
  const std::string document = Story(32u << 20);
  // Only the document is built beforehand. A pass also releases its player before the next one
  // starts, and that time is counted too.
  for (auto _ : state) {
    auto decoded = player::DecodeBundle(document);
    if (!decoded) {
      state.SkipWithError(decoded.error().message().c_str());
      return;
    }
    auto created = player::NewWithConfig(
        std::make_shared<const player::Bundle>(std::move(*decoded)), "", player::Config{});
    if (!created) {
      state.SkipWithError(created.error().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(created->Done());
  }
  state.counters["document_bytes"] = static_cast<double>(document.size());
}
BENCHMARK(BM_DecodeAndCreate32MiB)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();

/*
 * Runs one search over a story, at random or exhaustively, and turns its raw tallies into the
 * report. A coverage table built from the bundle and a fresh player made from the options both go
 * into the search, and its marks and tallies come back in one result. Episodes in the ending,
 * error and check tallies are indices into that table's list, so the same table must serve the
 * search and the report. Witnesses become response lists with a seed to replay them, found by
 * search for exhaustive paths and computed for random runs.
 */
#include "explore/explore.h"

#include <algorithm>
#include <chrono>

#include "explore/coverage.h"
#include "explore/search_internal.h"
#include "player/player.h"
#include "support/strings.h"

namespace explore {
namespace {

using support::Cat;

// The path to an exhaustive search node and a seed whose rolls take it.
Reproduction Rebuild(const SearchResult& result, std::int64_t node, std::int64_t seed) {
  Reproduction reproduction;
  std::vector<RollNeed> rolls;
  // Node 0 is the root and adds no response, so a witness at the root gives an empty path. If node
  // 5 has parent 2 and node 2 has parent 0, this collects the responses of 5, then 2.
  for (std::int64_t at = node; at > 0; at = result.nodes[static_cast<std::size_t>(at)].parent) {
    const SearchNode& step = result.nodes[static_cast<std::size_t>(at)];
    reproduction.responses.push_back(step.response);
    if (step.roll) rolls.push_back(*step.roll);
  }
  // Both lists were gathered from the end of the path backward; seeds are matched against rolls in
  // the order they are played.
  std::reverse(reproduction.responses.begin(), reproduction.responses.end());
  std::reverse(rolls.begin(), rolls.end());
  reproduction.seed = FindSeed(seed, rolls);
  return reproduction;
}

// The witness number means a node index in exhaustive mode but a run number in random mode, so the
// mode must be the one the search ran with. Run 3 under seed 42 replays with seed 45.
Reproduction ReproductionOf(const Options& options, const SearchResult& result,
                            const Witness& witness) {
  if (options.mode == Mode::kExhaustive) return Rebuild(result, witness.number, options.seed);
  return Reproduction{SeedPlus(options.seed, witness.number), witness.responses};
}

}  // namespace

std::string_view ItemKindName(ItemKind kind) {
  switch (kind) {
    case ItemKind::kStep:
      return "step";
    case ItemKind::kOption:
      return "option";
    case ItemKind::kThen:
      return "then";
    case ItemKind::kElse:
      return "else";
  }
  return "step";
}

std::string_view FindingKindName(FindingKind kind) {
  switch (kind) {
    case FindingKind::kUnreached:
      return "unreached";
    case FindingKind::kError:
      return "error";
    case FindingKind::kNeverSucceeds:
      return "never-succeeds";
    case FindingKind::kNeverFails:
      return "never-fails";
  }
  return "error";
}

// Matches the exact text of FindingKindName, so the two directions cannot drift apart; a new kind
// must also join this list or its name is not found.
std::optional<FindingKind> FindingKindNamed(std::string_view name) {
  for (const FindingKind kind : {FindingKind::kUnreached, FindingKind::kError,
                                 FindingKind::kNeverSucceeds, FindingKind::kNeverFails}) {
    if (FindingKindName(kind) == name) return kind;
  }
  return std::nullopt;
}

support::Result<Report> Explore(std::shared_ptr<const player::Bundle> bundle,
                                const Options& options) {
  // Taken before the table and the player are built, so the reported seconds include that setup.
  const auto started = std::chrono::steady_clock::now();
  if (bundle == nullptr) return support::Fail("bundle is nil");
  const CoverageTable table(*bundle);
  const player::Config config{"", options.seed, options.attributes};
  auto fresh = player::NewWithConfig(bundle, options.start, config);
  if (!fresh) return support::Fail(fresh.error());

  const SearchResult result = options.mode == Mode::kRandom ? RunRandom(table, *fresh, options)
                                                            : RunExhaustive(table, *fresh, options);

  Report report;
  report.mode = options.mode;
  report.exhausted = options.mode == Mode::kExhaustive && result.exhausted;
  report.runs = result.runs;
  report.states = result.states;
  // A cut-off search claims nothing unreachable; random runs report what
  // they did not reach.
  FillCoverage(table, result.marks, options.mode == Mode::kRandom || report.exhausted, report);

  const std::vector<std::string>& episodes = table.Episodes();
  for (const auto& [key, seen] : result.tally.endings) {
    report.endings.push_back(Ending{episodes[key.first], key.second, seen.count,
                                    ReproductionOf(options, result, seen.witness)});
  }
  for (const auto& [key, seen] : result.tally.errors) {
    const auto& [episode, step, message] = key;
    // The episode index may lie past the table's list; such an error keeps its step and message
    // but gets an empty episode id.
    report.findings.push_back(Finding{FindingKind::kError,
                                      episode < episodes.size() ? episodes[episode] : "", step,
                                      message, ReproductionOf(options, result, seen.witness)});
  }
  for (const auto& [item, check] : result.tally.checks) {
    const std::string& episode = episodes[check.episode];
    if (!check.canSucceed) {
      report.findings.push_back(
          Finding{FindingKind::kNeverSucceeds, episode, check.stepID,
                  Cat("the check of option ", check.optionID, " can never succeed"),
                  ReproductionOf(options, result, check.seen.witness)});
    }
    if (!check.canFail) {
      report.findings.push_back(
          Finding{FindingKind::kNeverFails, episode, check.stepID,
                  Cat("the check of option ", check.optionID, " can never fail"),
                  ReproductionOf(options, result, check.seen.witness)});
    }
  }
  if (options.mode == Mode::kRandom) {
    // Walking the table's list, not the tally, gives the bundle's episode order; episodes without
    // visits are left out.
    for (const std::string& episode : episodes) {
      const auto found = result.tally.episodeVisits.find(episode);
      if (found != result.tally.episodeVisits.end()) {
        report.visits.push_back(PathCount{episode, "", found->second});
      }
    }
    for (const auto& [move, count] : result.tally.transitions) {
      report.transitions.push_back(PathCount{move.first, move.second, count});
    }
    for (const auto& [choice, count] : result.tally.optionsChosen) {
      report.choices.push_back(PathCount{choice.first, choice.second, count});
    }
  }
  report.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return report;
}

}  // namespace explore

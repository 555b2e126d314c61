// The story explorer: plays a story many times at random, or every way it
// can go, and reports what was reached, how it ended and what went wrong.
//
// Random mode plays run i with the D20 seed seed+i; its choices, rerolls and
// allocations come from a second generator seeded the same way, so every
// run depends only on the story and its number, and the merged report only
// on the story, the seed and the run count (never on the thread count).
//
// Exhaustive mode searches depth first over every response that each
// moment accepts and that can change what follows, merging states it has
// already seen (player/search.h says what a state is). It runs on one
// thread: the sample story's whole search takes under a millisecond.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "player/bundle.h"
#include "support/result.h"

namespace explore {

enum class Mode { kRandom, kExhaustive };
// Random mode's choices: uniform among the options, or the option taken
// least so far (by earlier batches of runs and by the run itself).
enum class Policy { kUniform, kLeastUsed };

// Least-used runs are played in batches of this many: the counts are merged
// and the time limit is checked between batches, which keeps both
// independent of how runs are spread over threads.
inline constexpr std::int64_t kBatchRuns = 256;
// A random run that has answered this many moments without an end stops
// with an error finding: the story loops (every loop iteration asks for a
// response, so the engine's own walk bound never fires).
inline constexpr std::int64_t kMaxResponsesPerRun = 10'000;
// Reproductions of exhaustive paths look for a D20 seed, from the given one
// upward, whose rolls take the path's outcomes; past this many seeds tried
// the reproduction is reported without a seed.
inline constexpr std::int64_t kSeedSearchLimit = 2'000'000;
// A level-up offers every way to place the unspent points; beyond this many
// ways the search is cut there and reported not exhausted.
inline constexpr std::int64_t kMaxAllocations = 512;

struct Options {
  Mode mode = Mode::kRandom;
  std::int64_t runs = 1000;
  std::int64_t seed = 42;
  Policy policy = Policy::kUniform;
  int jobs = 1;
  std::int64_t maxStates = 1'000'000;
  double timeLimitSeconds = 0;  // 0: none
  std::string start;            // start episode id; empty: the lowest seq
  std::map<std::string, std::int64_t> attributes;
};

// What a step id names in the unreached list.
enum class ItemKind { kStep, kOption, kThen, kElse };
// "step", "option", "then", "else".
std::string_view ItemKindName(ItemKind kind);

enum class FindingKind { kUnreached, kError, kNeverSucceeds, kNeverFails };
// "unreached", "error", "never-succeeds", "never-fails".
std::string_view FindingKindName(FindingKind kind);
std::optional<FindingKind> FindingKindNamed(std::string_view name);

// The seed and the responses that replay a path through
// `talewick-eval play --seed S` (one response per line).
struct Reproduction {
  std::optional<std::int64_t> seed;  // absent when no seed takes the path
  std::vector<std::string> responses;
};

struct Counts {
  std::int64_t stepsTotal = 0;
  std::int64_t stepsReached = 0;
  std::int64_t optionsTotal = 0;
  std::int64_t optionsTaken = 0;
};

struct EpisodeCoverage {
  std::string episodeID;
  Counts counts;
};

struct Unreached {
  std::string episodeID;
  std::string stepID;
  ItemKind kind = ItemKind::kStep;
  std::string optionID;  // options only
};

struct Ending {
  std::string episodeID;
  std::string endType;
  std::int64_t count = 0;
  Reproduction reproduction;
};

struct Finding {
  FindingKind kind = FindingKind::kError;
  std::string episodeID;
  std::string stepID;
  std::string message;
  std::optional<Reproduction> reproduction;  // absent for unreached items
};

// Random mode: how many runs entered an episode, made a move between two
// episodes, or chose an option.
struct PathCount {
  std::string first;   // episode id; the move's origin
  std::string second;  // empty for a visit; the move's target; the option id
  std::int64_t count = 0;
};

struct Report {
  Mode mode = Mode::kRandom;
  bool exhausted = false;   // exhaustive mode searched every state
  std::int64_t runs = 0;    // random: runs played; exhaustive: paths ended
  std::int64_t states = 0;  // exhaustive: distinct states; random: moments
  double seconds = 0;
  Counts total;
  std::vector<EpisodeCoverage> episodes;  // in the bundle's episode order
  std::vector<Unreached> unreached;       // empty when a search was cut off
  std::vector<Ending> endings;
  std::vector<Finding> findings;
  std::vector<PathCount> visits;       // random mode, in the bundle's episode order
  std::vector<PathCount> transitions;  // random mode, by origin and target
  std::vector<PathCount> choices;      // random mode, by episode and option id
};

// Explores the story. The bundle is shared read-only by every thread.
[[nodiscard]] support::Result<Report> Explore(std::shared_ptr<const player::Bundle> bundle,
                                              const Options& options);

// The report as JSON text (two-space layout, no final newline).
[[nodiscard]] std::string ReportJSON(const Report& report, const Options& options);
// The short text summary for standard output.
[[nodiscard]] std::string Summary(const Report& report, const Options& options);

}  // namespace explore

// The two searches and what they share. Internal to the explorer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "explore/coverage.h"
#include "explore/explore.h"
#include "explore/tally.h"
#include "player/moment.h"
#include "player/player.h"

namespace explore {

// The outcome one response's roll took on an exhaustive path, as a seed
// search needs it: the roll succeeded exactly when face + modifier >= dc,
// or always from the guaranteed reroll on.
struct RollNeed {
  std::int64_t modifier = 0;
  std::int64_t dc = 0;
  std::int64_t reroll = 0;
  bool success = false;
};

// One response of the exhaustive search tree; node 0 is the start.
struct SearchNode {
  std::int64_t parent = -1;
  std::string response;
  std::optional<RollNeed> roll;
};

struct SearchResult {
  explicit SearchResult(const CoverageTable& table) : marks(table) {}

  Tally tally;
  CoverageMarks marks;
  bool exhausted = false;
  std::int64_t runs = 0;
  std::int64_t states = 0;
  std::vector<SearchNode> nodes;  // exhaustive mode only
};

[[nodiscard]] SearchResult RunRandom(const CoverageTable& table, const player::Player& fresh,
                                     const Options& options);
[[nodiscard]] SearchResult RunExhaustive(const CoverageTable& table, const player::Player& fresh,
                                         const Options& options);

// Notes what each brave option of a choice moment could roll. choice is
// the choice step's node; number and responses name the path there.
void NoteChecks(const CoverageTable& table, const json::Value& choice, const player::Moment& moment,
                std::int64_t number, const std::vector<std::string>& responses, Tally& tally);

// Random mode's level-up answer: every unspent point, one at a time, to the
// lowest attribute below the cap (the first by name among equals), written
// as "BOLD=2 SMART=1"; "later" when no point can be placed.
[[nodiscard]] std::string AllocationPolicy(const player::AccountSnapshot& account);

// The lowest seed from `from` upward (at most kSeedSearchLimit tried) whose
// D20 draws give the rolls these outcomes.
[[nodiscard]] std::optional<std::int64_t> FindSeed(std::int64_t from,
                                                   const std::vector<RollNeed>& rolls);

// seed + offset, wrapping like the 64-bit seeds of the generator.
[[nodiscard]] std::int64_t SeedPlus(std::int64_t seed, std::int64_t offset);

}  // namespace explore

// What a search over the ways a story can go needs from the engine: a key
// that names the state a player is in, a response whose brave roll takes a
// chosen outcome, and an observer of the steps the walk takes.
//
// None of it changes how the engine plays: a player without an observer and
// without a taken outcome behaves exactly as before.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "json/reader.h"
#include "player/account.h"
#include "player/player.h"
#include "player/step.h"
#include "support/result.h"

namespace player {

// Told of the walk as Advance makes it. Calls come from inside Advance, on
// the thread that drives the player.
class WalkObserver {
 public:
  virtual ~WalkObserver() = default;
  // A step object was taken from the stack and decoded (a step put back for
  // a dead reader is taken, and reported, again after the revive).
  virtual void StepTaken(const json::Value& step) = 0;
  // An if step's condition was evaluated; then_side tells which side holds.
  virtual void BranchTaken(const json::Value& if_step, bool then_side) = 0;
};

// Every part of the player's state that can change what comes next: the
// episode, the step stack and its positions, the pending moment, a prepared
// check, the brave check in progress, the resolved exit, the dead mark,
// flags, integers and their names, affection, choice results, the last
// check, the account (without its Moons ledger) and the evaluation account.
// It leaves out what never changes what follows: the history, the Moons
// ledger, texts waiting to be shown, the visited list and the generator (a
// search takes outcomes instead of drawing them). Two players with equal
// keys accept the same responses and reach the same futures. Keys compare
// only within one process (they name story nodes by address).
[[nodiscard]] std::string StateKey(const Player& player);

// The outcome a roll takes.
enum class RollOutcome { kSuccess, kFailure };

// Which outcomes a roll of check can have for this account at this reroll
// number (0 for the first roll). A missing attribute counts as the default.
struct RollChances {
  bool canSucceed = false;
  bool canFail = false;
};
[[nodiscard]] RollChances ChancesOf(const AccountSnapshot& account, const Check& check,
                                    std::int64_t reroll);

// Respond, except that a roll the response makes takes the given outcome
// when its D20 can produce it (the roll still uses one draw). Agrees with
// Respond whenever the drawn roll has that outcome anyway.
[[nodiscard]] support::Status RespondTakingOutcome(Player& player, std::string_view input,
                                                   RollOutcome outcome);

// Gives a player that has not rolled yet the generator that NewWithConfig
// would have given it for seed: one player made once can be copied for many
// seeds without scanning the story again.
void ReseedForSearch(Player& player, std::int64_t seed);

// A copy of player for one search thread to copy its players from: its
// account's attributes share no storage with player's, and it holds the
// bundle (and the steps of its moments) through a reference count of its
// own, so the copies of one thread never count references on what another
// thread's copies share.
[[nodiscard]] Player CopyForThread(const Player& player);

// The id of the episode the player is in.
[[nodiscard]] std::string_view CurrentEpisodeID(const Player& player);

// The observer stays with the player (and with copies of it); null removes it.
void SetWalkObserver(Player& player, WalkObserver* observer);

}  // namespace player

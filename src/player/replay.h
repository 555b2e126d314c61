// The player side of sessions: rebuilding a player from its stored responses.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "player/player.h"

namespace player {

// NewWithConfig, one Advance (its moment is dropped), then Respond and Advance
// for each stored response in order.
[[nodiscard]] support::Result<Player> Restore(std::shared_ptr<const Bundle> bundle,
                                              std::string_view start_episode_id,
                                              const Config& config,
                                              std::span<const std::string> responses);

// Restore, keeping the moment the last Advance made (the one now pending).
struct Restored {
  Player Live;  // the rebuilt player
  Moment Current;
};
[[nodiscard]] support::Result<Restored> RestoreCurrent(std::shared_ptr<const Bundle> bundle,
                                                       std::string_view start_episode_id,
                                                       const Config& config,
                                                       std::span<const std::string> responses);

// Respond, and Advance when the response was accepted.
[[nodiscard]] support::Result<Moment> RespondAndAdvance(Player& player, std::string_view input);

}  // namespace player

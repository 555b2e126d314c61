/*
 * Rebuilds a player by running the story again from its start and feeding it the stored responses
 * in order. Restore is RestoreCurrent without the pending moment, and RespondAndAdvance does a
 * single live turn with the same two calls. The first error ends a replay, and no partly rebuilt
 * player is returned.
 */
#include "player/replay.h"

#include "support/quote.h"
#include "support/strings.h"

namespace player {

using support::Cat;
using support::Fail;

support::Result<Player> Restore(std::shared_ptr<const Bundle> bundle,
                                std::string_view start_episode_id, const Config& config,
                                std::span<const std::string> responses) {
  auto restored = RestoreCurrent(std::move(bundle), start_episode_id, config, responses);
  if (!restored) return Fail(restored.error());
  return std::move(restored->Live);
}

support::Result<Restored> RestoreCurrent(std::shared_ptr<const Bundle> bundle,
                                         std::string_view start_episode_id, const Config& config,
                                         std::span<const std::string> responses) {
  auto player = NewWithConfig(std::move(bundle), start_episode_id, config);
  if (!player) return Fail(player.error());
  auto current = player->Advance();
  if (!current) return Fail(current.error());
  // Each response answers the moment made by the Advance before it. With no responses the loop is
  // skipped and the opening moment is returned. The index in the messages counts from 0.
  for (std::size_t i = 0; i < responses.size(); ++i) {
    if (player->Done()) return Fail(Cat("session replay overran the story end at response ", i));
    if (auto status = player->Respond(responses[i]); !status) {
      return Fail(Cat("session replay: invalid stored response ", i, " ",
                      support::Quote(responses[i]), ": ", status.error().message()));
    }
    current = player->Advance();
    if (!current) return Fail(current.error());
  }
  return Restored{std::move(*player), std::move(*current)};
}

// A rejected response returns before Advance, leaving the same moment pending for another try. If
// Advance fails instead, the response has already taken effect.
support::Result<Moment> RespondAndAdvance(Player& player, std::string_view input) {
  if (auto status = player.Respond(input); !status) return Fail(status.error());
  return player.Advance();
}

}  // namespace player

/*
 * Rewrites numbered answers as option ids, so that they keep their meaning when a story's options
 * move. Migrate walks the new story beside the old path, since an id is only worth writing where
 * the new moment offers it. NumberedOption finds what the reader chose then, and Offers looks for
 * it now.
 */
#include "compat/compat.h"
#include "player/player.h"
#include "support/decimal.h"
#include "support/strings.h"
#include "support/unicode.h"

namespace compat {
namespace {

// The option a numeric response picked at an old choice moment, if it did.
const player::VisibleOption* NumberedOption(const player::VisibleMoment& moment,
                                            std::string_view response) {
  if (moment.Kind != player::MomentKindName(player::MomentKind::kChoice)) return nullptr;
  const auto number = support::ParseSignedDecimal(
      support::TrimSpace(response), support::Sign::kOptional, support::Overflow::kFail);
  // Numbers count from 1: with three options "3" gives index 2, while "0" and "4" give none. The
  // test for less than 1 comes first, so the cast never sees a negative number.
  if (!number || *number < 1 || static_cast<std::uint64_t>(*number) > moment.Options.size()) {
    return nullptr;
  }
  return &moment.Options[static_cast<std::size_t>(*number - 1)];
}

bool Offers(const player::VisibleMoment& moment, std::string_view id) {
  for (const player::VisibleOption& option : moment.Options) {
    // Case is ignored here, but Migrate writes the id as the old story spells it.
    if (support::EqualFold(option.ID, id)) return true;
  }
  return false;
}

}  // namespace

Migration Migrate(const OldPath& old, std::shared_ptr<const player::Bundle> next,
                  const Start& start) {
  // Starts as a copy, so every early return below hands back a full list, with the rewrites made
  // so far.
  Migration migration{old.Responses, 0};
  auto player = player::NewWithConfig(std::move(next), start.EpisodeID, start.Config);
  if (!player) return migration;
  for (std::size_t k = 0; k < migration.Responses.size() && k < old.Moments.size(); ++k) {
    auto moment = player->Advance();
    if (!moment) return migration;
    std::string& response = migration.Responses[k];
    if (const player::VisibleOption* chosen = NumberedOption(old.Moments[k], response);
        chosen != nullptr && moment->Kind == player::MomentKind::kChoice &&
        Offers(player::VisibleMomentOf(*moment), chosen->ID)) {
      // Written before Respond, so that the new story is played along the migrated path and not by
      // the old number.
      response = chosen->ID;
      ++migration.Changed;
    }
    // Past a refusal the new story's moments are unknown; the rest stay.
    if (auto status = player->Respond(response); !status) return migration;
  }
  return migration;
}

}  // namespace compat

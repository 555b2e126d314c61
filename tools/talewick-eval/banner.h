// The lines above a story's first moment.
#pragma once

#include <cstdint>
#include <ostream>

#include "options.h"
#include "player/account.h"

namespace talewick {

// The title, the account and the seed; play also names the source and says
// how to stop, which a session (one response per run) has no use for.
void WriteBanner(std::ostream& out, StoryCommand command, const player::AccountSnapshot& account,
                 std::int64_t seed);

}  // namespace talewick

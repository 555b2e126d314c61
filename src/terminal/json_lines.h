// The JSON Lines transcript of a play run, for evaluators that pipe
// responses into one process: one object per moment and one per response,
// each on its own line, in place of the terminal text.
#pragma once

#include <string>
#include <string_view>

#include "player/player.h"
#include "player/visible.h"
#include "support/result.h"
#include "terminal/io.h"

namespace terminal {

// The play loop of Play, writing instead
//   {"type": "moment", "sequence": N, "moment": {...}, "expects": {...}}
// for every moment (the moment as the trace encodes it) and
//   {"type": "response", "sequence": N, "input": "...", "accepted": ...}
// for every line read ("reason" when refused, "stopped" for q or quit).
// It ends as Play ends, with the same errors, and tells the observer the
// same things.
[[nodiscard]] support::Status PlayJSONLines(player::Player& player, LineReader& in, TextWriter& out,
                                            player::CUIObserver* observer);

// Two-space JSON from json::Writer on one line: every line break and the
// indentation after it become one space, or nothing next to a bracket.
[[nodiscard]] std::string OneLine(std::string_view json);

}  // namespace terminal

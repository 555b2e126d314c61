// The terminal play loop: show a moment, ask for input, hand it to the
// engine, repeat until the story ends or the reader stops.
#pragma once

#include "player/player.h"
#include "player/visible.h"
#include "support/result.h"
#include "terminal/io.h"

namespace terminal {

// The two ways a loop ends early that callers tell apart from failures (a
// receipt reports both as an aborted playthrough). Recognised by identity:
// error.Is(support::ErrorId::kInputClosed), also after wrapping.
[[nodiscard]] support::Error ErrInputClosed();         // "input closed before the story ended"
[[nodiscard]] support::Error ErrPlaythroughStopped();  // "playthrough stopped by player"

// Plays until the end moment has been shown (no error), the reader types q
// or quit, the input ends, or the engine or the reader fails. The observer
// may be null. The player keeps its state in every case.
[[nodiscard]] support::Status Play(player::Player& player, LineReader& in, TextWriter& out,
                                   player::CUIObserver* observer);

}  // namespace terminal

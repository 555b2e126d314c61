// Plain-text rendering of moments and their prompts for the terminal.
#pragma once

#include <string_view>

#include "player/io.h"
#include "player/moment.h"

namespace player {

// The moment's lines, then the block of its kind.
void Render(TextWriter& out, const Moment& moment);
// Render, then the prompt (no line break) unless the moment is the end.
void RenderTurn(TextWriter& out, const Moment& moment);
// What the moment asks the reader for, such as "> choice: ".
[[nodiscard]] std::string_view prompt(const Moment& moment);

}  // namespace player

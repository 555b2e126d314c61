// Plain-text rendering of moments and their prompts for the terminal.
#pragma once

#include <string_view>

#include "player/moment.h"
#include "terminal/io.h"

namespace terminal {

// The moment's lines, then the block of its kind.
void Render(TextWriter& out, const player::Moment& moment);
// Render, then the prompt (no line break) unless the moment is the end.
void RenderTurn(TextWriter& out, const player::Moment& moment);
// What the moment asks the reader for, such as "> choice: ".
[[nodiscard]] std::string_view Prompt(const player::Moment& moment);

}  // namespace terminal

// Text from a story made safe to show on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace support {

// Whether text holds a byte or character that a terminal would obey
// rather than show: a C0 control other than newline and tab, DEL, or a C1
// control (U+0080 to U+009F, in UTF-8).
[[nodiscard]] bool HasTerminalControls(std::string_view text);

// text with each such control replaced by a visible stand-in: a C0
// control by its Unicode control picture (U+2400 to U+241F, so ESC shows
// as U+241B), DEL by U+2421, a C1 control by U+FFFD. Everything else,
// invalid UTF-8 included, is kept as it is.
[[nodiscard]] std::string ShowTerminalControls(std::string_view text);

}  // namespace support

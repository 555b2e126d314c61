#include "terminal/io.h"

#include <istream>
#include <ostream>
#include <string>

#include "support/visible_text.h"

namespace terminal {

support::Result<std::optional<std::string>> StreamLineReader::ReadLine() {
  std::string line;
  if (std::getline(in_, line)) return std::optional<std::string>(std::move(line));
  if (in_.bad()) return support::Fail("input/output error");
  return std::optional<std::string>();
}

void StreamTextWriter::Write(std::string_view text) {
  // Story text comes from anywhere, URLs included: a control sequence in it
  // must show, not clear the screen, retitle the window or hide an option.
  if (support::HasTerminalControls(text)) {
    const std::string shown = support::ShowTerminalControls(text);
    out_.write(shown.data(), static_cast<std::streamsize>(shown.size()));
    return;
  }
  out_.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void StreamTextWriter::Flush() { out_.flush(); }

}  // namespace terminal

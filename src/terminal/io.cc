#include "terminal/io.h"

#include <istream>
#include <ostream>

namespace terminal {

support::Result<std::optional<std::string>> StreamLineReader::ReadLine() {
  std::string line;
  if (std::getline(in_, line)) return std::optional<std::string>(std::move(line));
  if (in_.bad()) return support::Fail("input/output error");
  return std::optional<std::string>();
}

void StreamTextWriter::Write(std::string_view text) {
  out_.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void StreamTextWriter::Flush() { out_.flush(); }

}  // namespace terminal

// Many lines for the standard error stream, gathered and written a few
// pieces at a time. That stream is unbuffered, so each << on it is a system
// call of its own: repairing a large legacy source reports a hundred
// thousand lines, which took three hundred thousand writes.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

#include "support/strings.h"

namespace dsc {

class GatheredLines {
 public:
  explicit GatheredLines(std::ostream& out) : out_(out) {}
  ~GatheredLines() { Finish(); }
  GatheredLines(const GatheredLines&) = delete;
  GatheredLines& operator=(const GatheredLines&) = delete;

  // One line: the pieces as support::Cat joins them, then a newline.
  template <class... Pieces>
  void Add(const Pieces&... pieces) {
    support::Append(text_, pieces..., '\n');
    if (text_.size() >= kPieceBytes) Finish();
  }
  // Writes what is gathered; the lines added after it follow it.
  void Finish() {
    out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    text_.clear();
  }

 private:
  // Large enough that the writes cost nothing beside the lines' making,
  // small enough that a long report is never held whole.
  static constexpr std::size_t kPieceBytes = 64 * 1024;

  std::ostream& out_;
  std::string text_;
};

}  // namespace dsc

// The screen of a fuzz run: rendered text kept in memory. Every byte is
// copied, so the sanitizers see any text view that outlives its string.
#pragma once

#include <string>
#include <string_view>

#include "terminal/io.h"

namespace fuzz {

class StringTextWriter final : public terminal::TextWriter {
 public:
  void Write(std::string_view text) override { text_.append(text); }
  void Flush() override {}

 private:
  std::string text_;
};

}  // namespace fuzz

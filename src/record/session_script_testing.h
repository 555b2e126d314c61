// A scripted reader for long sessions (test and benchmark only): answers
// each prompt with a response the engine accepts, varied by the step number
// so that safe and brave choices, rerolls, revives and level-up allocations
// all occur.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/io.h"

namespace record::testing {

// The prompt that ends rendered text: everything after the last line break.
inline std::string_view LastPrompt(std::string_view text) {
  const std::size_t newline = text.rfind('\n');
  return newline == std::string_view::npos ? text : text.substr(newline + 1);
}

inline std::string ScriptedResponse(std::string_view prompt, std::size_t step) {
  if (prompt == "> choice: ") return step % 3 == 0 ? "wait" : " 2";
  if (prompt == "> accept | reroll: ") return step % 2 == 0 ? "reroll" : "accept";
  if (prompt == "> revive: ") return "revive";
  if (prompt == "> allocate | later: ") return step % 2 == 0 ? "later" : "BOLD=1";
  if (prompt == "> press Enter when complete, or type skip: ") return "skip";
  return step % 5 == 0 ? "  " : "";
}

class StringWriter final : public terminal::TextWriter {
 public:
  void Write(std::string_view text) override { text_ += text; }
  void Flush() override {}
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Answers each prompt written to screen with the scripted response, and
// ends the input after a fixed number of lines.
class ScriptedReader final : public terminal::LineReader {
 public:
  ScriptedReader(const StringWriter& screen, std::size_t lines) : screen_(screen), lines_(lines) {}
  support::Result<std::optional<std::string>> ReadLine() override {
    if (responses.size() == lines_) return std::optional<std::string>();
    responses.push_back(ScriptedResponse(LastPrompt(screen_.text()), responses.size()));
    return std::optional<std::string>(responses.back());
  }
  std::vector<std::string> responses;

 private:
  const StringWriter& screen_;
  std::size_t lines_;
};

}  // namespace record::testing

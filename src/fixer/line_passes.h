// The per-line repairs of the fixer and the small line tests they share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fixer {

// Walks a text split at every "\n": a final "\n" yields a last, empty line
// and an empty text yields one empty line, so joining the lines with "\n"
// gives the text back.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : rest_(text) {}
  [[nodiscard]] bool Next(std::string_view& line);

 private:
  std::string_view rest_;
  bool done_ = false;
};

// support::TrimSpace with a fast path for the common all-ASCII edges.
[[nodiscard]] std::string_view trimLine(std::string_view text);

// True when text starts with prefix and prefix is the whole text or is
// followed by a space or a tab.
[[nodiscard]] bool startsWithWord(std::string_view text, std::string_view prefix);

// Dialogue lines begin with an upper-case speaker name (optionally followed
// by a bracketed note) and a colon; the argument is the trimmed line.
[[nodiscard]] bool isDialogueLine(std::string_view trimmed_line);

// Lowers every valid code point; bytes that are not valid UTF-8 are kept as
// they are so that a repair never garbles text it does not understand.
[[nodiscard]] std::string lowerKeepingInvalidBytes(std::string_view text);

// Applies the per-line repairs in their fixed order to one line with its
// 1-based input line number, appending one message per repair to fixes.
void applyLinePasses(std::string& line, std::size_t line_number, std::vector<std::string>& fixes);

}  // namespace fixer

#include "fixer/fixer.h"

#include <algorithm>
#include <cstdint>

#include "fixer/checks.h"
#include "fixer/line_passes.h"
#include "support/strings.h"

namespace fixer {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Up to two blank lines in a row separate scenes; more are noise.
constexpr std::size_t kMaxConsecutiveBlankLines = 2;

// CR LF and lone CR both become LF.
std::string unifyLineEndings(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
    } else if (i + 1 >= text.size() || text[i + 1] != '\n') {
      out += '\n';
    }
  }
  return out;
}

// normalizeBlankLines: drops each blank line beyond the second in a run.
class BlankLineLimiter {
 public:
  [[nodiscard]] bool Keep(std::string_view trimmed_line) {
    if (!trimmed_line.empty()) {
      run_ = 0;
      return true;
    }
    ++run_;
    if (run_ <= kMaxConsecutiveBlankLines) return true;
    dropped_ = true;
    return false;
  }
  [[nodiscard]] bool dropped() const { return dropped_; }

 private:
  std::size_t run_ = 0;
  bool dropped_ = false;
};

// fixUnclosedBlocks: the balance of "{" over "}" outside comment and dialogue
// lines, where braces are prose rather than structure.
class BlockBalance {
 public:
  void Add(std::string_view line, std::string_view trimmed_line) {
    if (trimmed_line.starts_with("//") || isDialogueLine(trimmed_line)) return;
    balance_ += std::ranges::count(line, '{') - std::ranges::count(line, '}');
  }
  [[nodiscard]] std::int64_t balance() const { return balance_; }

 private:
  std::int64_t balance_ = 0;
};

}  // namespace

FixResult Fix(std::string_view input) {
  FixResult result;
  if (input.starts_with(kByteOrderMark)) {
    input.remove_prefix(kByteOrderMark.size());
    result.Fixes.push_back("stripped UTF-8 BOM");
  }
  std::string unified;
  if (input.find('\r') != std::string_view::npos) {
    unified = unifyLineEndings(input);
    input = unified;
  }

  // The line passes, blank-line limit and brace balance each look at one line
  // at a time, so they run in one walk that builds the fixed text directly.
  result.Fixed.reserve(input.size());
  BlankLineLimiter blank_lines;
  BlockBalance blocks;
  LineReader lines(input);
  std::string_view input_line;
  std::string line;
  std::size_t line_number = 0;
  bool first_line = true;
  while (lines.Next(input_line)) {
    ++line_number;
    line.assign(input_line);
    applyLinePasses(line, line_number, result.Fixes);
    const std::string_view trimmed = trimLine(line);
    if (!blank_lines.Keep(trimmed)) continue;
    if (!first_line) result.Fixed += '\n';
    first_line = false;
    result.Fixed += line;
    blocks.Add(line, trimmed);
  }
  if (blank_lines.dropped()) {
    result.Fixes.push_back("normalized consecutive blank lines (3+ → 2)");
  }
  if (const std::int64_t missing = blocks.balance(); missing > 0) {
    result.Fixes.push_back(support::Cat("appended ", missing, " missing closing }"));
    for (std::int64_t i = 0; i < missing; ++i) result.Fixed += "\n}";
  }

  result.Errors = checkErrors(result.Fixed);
  return result;
}

}  // namespace fixer

#include "fixer/checks.h"

#include <algorithm>
#include <cstdint>
#include <queue>
#include <unordered_set>
#include <utility>

#include "fixer/line_passes.h"
#include "fixer/tables.h"
#include "support/quote.h"
#include "support/strings.h"
#include "support/utf8.h"

namespace fixer {
namespace {

using support::Cat;

// Each check sees every line of the fixed text once, in order, and then
// adds its errors; running them side by side keeps the walk to one pass.

class MissingGateCheck {  // checkMissingGate
 public:
  void OnLine(std::string_view trimmed) {
    if (trimmed == "@gate" || trimmed.starts_with("@gate ")) found_ = true;
  }
  void Finish(std::vector<std::string>& errors) const {
    if (!found_) errors.push_back("missing @gate block — every episode must declare routing");
  }

 private:
  bool found_ = false;
};

// checkBraveOptions. A brave option's scan starts at its own line, counts
// braces from zero and ends after the first line at which a "{" has been
// seen and the count is back to zero or below; a "check ... {" line inside
// the scan satisfies it.
//
// Scanning forward from every option separately is quadratic on a text full
// of options without braces, so all scans share one walk instead: the
// running brace total is shared, an option's scan is over when the total
// falls to the value it had before the option's line, and a scan only
// becomes able to end once its first "{" has been read.
class BraveOptionCheck {
 public:
  void OnLine(std::size_t line_number, std::string_view trimmed) {
    if (trimmed.starts_with("@option ")) {
      const std::vector<std::string_view> fields = support::Fields(trimmed, 3);
      if (fields.size() >= 3 && fields[2] == "brave") {
        awaiting_brace_.push_back(options_.size());
        options_.push_back({fields[1], line_number, depth_, checks_});
      }
    }
    const auto opens = std::ranges::count(trimmed, '{');
    const auto closes = std::ranges::count(trimmed, '}');
    depth_ += opens - closes;
    if (opens > 0) {
      if (trimmed.starts_with("check")) ++checks_;
      for (const std::size_t index : awaiting_brace_) {
        open_scans_.emplace(options_[index].depth_before, index);
      }
      awaiting_brace_.clear();
    }
    while (!open_scans_.empty() && open_scans_.top().first >= depth_) {
      BraveOption& option = options_[open_scans_.top().second];
      option.checks_at_end = checks_;
      option.ended = true;
      open_scans_.pop();
    }
  }

  void Finish(std::vector<std::string>& errors) const {
    for (const BraveOption& option : options_) {
      // A scan still open at the end of the text ran to its last line.
      const std::size_t checks_in_scan =
          (option.ended ? option.checks_at_end : checks_) - option.checks_before;
      if (checks_in_scan == 0) {
        errors.push_back(Cat("option ", option.id,
                             " is brave but has no check block — D20 check parameters required "
                             "(line ",
                             option.line_number, ")"));
      }
    }
  }

 private:
  struct BraveOption {
    std::string_view id;
    std::size_t line_number;
    std::int64_t depth_before;      // brace total before the option's line
    std::size_t checks_before;      // check lines before the option's line
    std::size_t checks_at_end = 0;  // check lines up to the end of its scan
    bool ended = false;
  };
  std::vector<BraveOption> options_;
  std::vector<std::size_t> awaiting_brace_;
  // Open scans, the one that ends first (highest depth_before) on top.
  std::priority_queue<std::pair<std::int64_t, std::size_t>> open_scans_;
  std::int64_t depth_ = 0;
  std::size_t checks_ = 0;
};

class DuplicateOptionIdCheck {  // checkDuplicateOptionIDs
 public:
  void OnLine(std::string_view trimmed) {
    if (trimmed == "@choice" || trimmed.starts_with("@choice ")) {
      choices_.push_back({depth_ + 1, {}});
    }
    for (const char c : trimmed) {
      if (c == '{') {
        ++depth_;
      } else if (c == '}') {
        --depth_;
        while (!choices_.empty() && choices_.back().depth > depth_) choices_.pop_back();
      }
    }
    if (!trimmed.starts_with("@option ") || choices_.empty()) return;
    const std::vector<std::string_view> fields = support::Fields(trimmed, 2);
    if (fields.size() < 2) return;
    if (!choices_.back().options.insert(fields[1]).second) {
      errors_.push_back(Cat("duplicate option ID: ", fields[1]));
    }
  }
  void Finish(std::vector<std::string>& errors) {
    for (std::string& error : errors_) errors.push_back(std::move(error));
  }

 private:
  struct choiceCtx {
    std::int64_t depth;
    std::unordered_set<std::string_view> options;
  };
  // Contexts are pushed at the current depth plus one, so the stack's depths
  // never decrease from bottom to top and the ones above a new depth are
  // always on top.
  std::vector<choiceCtx> choices_;
  std::int64_t depth_ = 0;
  std::vector<std::string> errors_;
};

struct LegacyPattern {
  RE2 Patterns::*pattern;
  std::string_view prefix;  // the pattern cannot match unless the line starts so after "\s*"
  std::string_view message;
};

constexpr LegacyPattern kLegacyPatterns[] = {
    {&Patterns::charLegacySuffix, "@",
     "legacy char directive — use @<char> <pose>; hides are implicit (§3.3)"},
    {&Patterns::phoneLegacy, "@phone",
     "phone now uses @phone { ... } block — open/close lifecycle is implicit"},
    {&Patterns::musicLegacyPlay, "@music", "use @music <name>"},
    {&Patterns::musicLegacyFadeout, "@music", "use @music stop"},
    {&Patterns::sfxLegacyPlay, "@sfx", "use @sfx <name>"},
    {&Patterns::pauseLegacyFor, "@pause", "use @pause with no arguments"},
    {&Patterns::ifStringLiteral, "@if", "string literal not allowed as @if condition"},
    {&Patterns::ifInfluence, "@if",
     "influence condition removed — use affection comparisons or flag/value conditions"},
    {&Patterns::cgBlockForm, "@cg", "@cg is a leaf directive — use @cg <name> \"<content>\""},
};

class OldFormatSyntaxCheck {  // checkOldFormatSyntax
 public:
  void OnLine(std::size_t line_number, std::string_view line, std::string_view trimmed) {
    // Every deprecated directive and every pattern needs an "@" first.
    if (!trimmed.starts_with('@')) return;
    // A directive "starts the line followed by a space or a tab" exactly
    // when it equals the line's first space- or tab-separated word.
    const std::string_view word = trimmed.substr(0, trimmed.find_first_of(" \t"));
    const auto keywords = oldFormatKeywords();
    const auto keyword = std::ranges::find(keywords, word, &OldFormatKeyword::directive);
    if (keyword != keywords.end()) {
      errors_.push_back(Cat("line ", line_number, ": old-format syntax ",
                            support::Quote(keyword->directive), " detected — ", keyword->hint));
      return;
    }
    const std::string_view start = skipPatternSpace(line);
    for (const LegacyPattern& legacy : kLegacyPatterns) {
      if (!start.starts_with(legacy.prefix)) continue;
      if ((compiled_.*legacy.pattern).Match(line, 0, line.size(), RE2::ANCHOR_START, nullptr, 0)) {
        errors_.push_back(Cat("line ", line_number, ": ", legacy.message));
        return;
      }
    }
  }
  void Finish(std::vector<std::string>& errors) {
    for (std::string& error : errors_) errors.push_back(std::move(error));
  }

 private:
  const Patterns& compiled_ = patterns();
  std::vector<std::string> errors_;
};

}  // namespace

std::vector<std::string> checkErrors(std::string_view fixed) {
  MissingGateCheck gate;
  BraveOptionCheck brave_options;
  DuplicateOptionIdCheck duplicate_ids;
  OldFormatSyntaxCheck old_format;

  LineReader lines(fixed);
  std::string_view line;
  std::size_t line_number = 0;
  while (lines.Next(line)) {
    ++line_number;
    const std::string_view trimmed = trimLine(line);
    gate.OnLine(trimmed);
    brave_options.OnLine(line_number, trimmed);
    duplicate_ids.OnLine(trimmed);
    old_format.OnLine(line_number, line, trimmed);
  }

  std::vector<std::string> errors;
  gate.Finish(errors);
  brave_options.Finish(errors);
  duplicate_ids.Finish(errors);
  old_format.Finish(errors);
  return errors;
}

}  // namespace fixer

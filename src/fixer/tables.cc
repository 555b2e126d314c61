/*
 * Supplies the fixer's lookup data: replacement hints for outdated directives and precompiled
 * patterns that match a single line. Questions about current keywords go to the ast module's
 * directive lookup, so no second list of valid words is kept here. The patterns live in one shared
 * object, and skipPatternSpace gives callers a cheap test to make before running one.
 */
#include "fixer/tables.h"

#include <array>
#include <optional>

#include "ast/keywords.h"

namespace fixer {
namespace {

// The size must equal the number of rows: a surplus row fails to compile, but a missing one
// silently leaves an entry with an empty directive at the end.
constexpr std::array<OldFormatKeyword, 19> kOldFormatKeywords = {{
    {"@show", "use @<char> <pose> (e.g. @malia worried)"},
    {"@hide",
     "remove — character auto-hides when another speaks or NARRATOR/INNER_THOUGHT appears "
     "(§3.3)"},
    {"@expr", "use @<char> <pose>"},
    {"@look", "use @<char> <pose>"},
    {"@move", "removed — positions are fixed (MC left, others right)"},
    {"@at", "removed — positions are fixed"},
    {"@label", "removed — use @if/@else for in-episode branching"},
    {"@goto", "removed — use @if/@else for in-episode branching"},
    {"@ending", "use @gate { @end <type> }"},
    {"@endep", "use closing } for @episode block"},
    {"@endbranch", "use closing } for option blocks"},
    {"@endchoice", "use closing } for @choice block"},
    {"@endgroup", "use & prefix for concurrent directives"},
    {"@branch", "use @option inside @choice block"},
    {"@gain", "use @affection"},
    {"@wait", "use @pause"},
    {"@timeskip", "removed — use @bg with transition"},
    {"@group", "use & prefix for concurrent directives"},
    {"@on", "not part of DS syntax — use @if (check.success) / @else inside brave options"},
}};

RE2::Options patternOptions() {
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingLatin1);
  // With logging off a malformed pattern prints nothing; only the RE2 object's ok() shows it.
  options.set_log_errors(false);
  return options;
}

}  // namespace

bool isKnownKeyword(std::string_view lowered_word) {
  return ast::FindDirective(lowered_word).has_value();
}

bool isBlockDirective(std::string_view lowered_word) {
  const std::optional<ast::Directive> directive = ast::FindDirective(lowered_word);
  // An unknown word gives an empty optional, which is tested before it is dereferenced, so it
  // yields false.
  return directive && ast::OpensBlock(*directive);
}

std::span<const OldFormatKeyword> oldFormatKeywords() { return kOldFormatKeywords; }

// The groups of affectionChar cover the whole line: "@affection MALIA +2" splits into "@affection
// ", "MALIA" and " +2". In allCapsColon a name needs two characters and no indent, so "@M:" does
// not match.
Patterns::Patterns()
    : allCapsColon(R"(^[@&]([A-Z][A-Z0-9_]+):)", patternOptions()),
      ifNoParens(R"(^(\s*)@if\s+([^(\s].*)$)", patternOptions()),
      atCheck(R"(^(\s*)@(check\s*\{.*)$)", patternOptions()),
      affectionChar(R"(^(\s*[@&]affection\s+)([A-Z][A-Z0-9_]+)(\s+.*)?$)", patternOptions()),
      charLegacySuffix(R"(^\s*@[a-z][a-z0-9_]*\s+(show|hide|look|move|at)(\s|$))",
                       patternOptions()),
      phoneLegacy(R"(^\s*@phone\s+(show|hide)(\s|$|\{))", patternOptions()),
      musicLegacyPlay(R"(^\s*@music\s+(play|crossfade)(\s|$))", patternOptions()),
      musicLegacyFadeout(R"(^\s*@music\s+fadeout(\s|$))", patternOptions()),
      sfxLegacyPlay(R"(^\s*@sfx\s+play(\s|$))", patternOptions()),
      pauseLegacyFor(R"(^\s*@pause\s+for(\s|$))", patternOptions()),
      ifStringLiteral(R"(^\s*@if\s*\(\s*")", patternOptions()),
      ifInfluence(R"(^\s*@if\s*\(\s*influence(\s|\)|>|<|=|!))", patternOptions()),
      cgBlockForm(R"(^\s*@cg\s+show\b)", patternOptions()) {}

const Patterns& patterns() {
  // Compiled on the first call; initialisation of a local static is thread-safe, so concurrent
  // first calls share one object.
  static const Patterns kPatterns;
  return kPatterns;
}

std::string_view skipPatternSpace(std::string_view line) {
  // This set must stay equal to RE2's "\s", which excludes the vertical tab.
  const std::size_t start = line.find_first_not_of("\t\n\f\r ");
  return start == std::string_view::npos ? std::string_view() : line.substr(start);
}

}  // namespace fixer

/*
 * Holds the fixed table of diagnostic codes with their summaries and looks a code up in it by
 * linear scan. The table is built at compile time and never changes, so lookups share no mutable
 * state and need no set-up call. The views handed out point at string literals and stay valid for
 * the whole run.
 */
#include "check/rules.h"

#include <array>

namespace check {
namespace {

// The codes must match, letter for letter, the strings that the checks put into their diagnostics,
// such as "SILENT_LOOP"; nothing at compile time ties the two together. The size is part of the
// type: a 35th row does not compile until the 34 is raised, while a removed row leaves an empty
// Rule at the end.
constexpr std::array<Rule, 34> kRules = {{
    {"SYNTAX", "The source does not parse."},
    {"MISSING_TERMINAL", "The episode has no @gate."},
    {"INCOMPLETE_GATE", "The @gate lacks routes, leaves or an unconditional fallback."},
    {"INVALID_END_TYPE", "An @end names an unknown ending type."},
    {"GATE_NEXT_MISSING_TARGET", "An @next has no target."},
    {"DUPLICATE_OPTION_ID", "Two options of one @choice share an id."},
    {"SAFE_OPTION_HAS_CHECK", "A safe option has a check block."},
    {"BRAVE_NO_CHECK", "A brave option has no check block."},
    {"CHECK_MISSING_FIELD", "A brave option's check lacks its attribute or a positive dc."},
    {"INVALID_OPTION_MODE", "An option's mode is neither brave nor safe."},
    {"INVALID_BUBBLE_TYPE", "A bubble names an unknown type."},
    {"INVALID_PHONE_CONTENT", "A @phone block holds something other than text messages."},
    {"MINIGAME_MISSING_NAME", "A @minigame has no name."},
    {"MINIGAME_MISSING_DESCRIPTION", "A @minigame has no description."},
    {"INVALID_TRANSITION", "A show or background names an unknown transition."},
    {"RESERVED_KEYWORD", "A name is a reserved keyword."},
    {"INVALID_TRICK_TYPE", "A @trick names an unknown type."},
    {"TRICK_MISSING_PROMPT", "A @trick has no prompt."},
    {"INVALID_CONDITION", "A condition is malformed or used where it cannot hold."},
    {"AGGREGATE_TOO_FEW_ARGS", "MAX or MIN has fewer than two arguments."},
    {"INVALID_SIGNAL_NAME", "A signal or flag name is not SCREAMING_SNAKE_CASE."},
    {"INVALID_SIGNAL_KIND", "A @signal names an unknown kind."},
    {"ACHIEVEMENT_MISSING_FIELD", "An achievement lacks its id, name or description."},
    {"INVALID_ACHIEVEMENT_ID", "An achievement id is not SCREAMING_SNAKE_CASE."},
    {"INVALID_RARITY", "An achievement names an unknown rarity."},
    {"SKIPPED_TEXT", "Text at statement level is skipped without a message."},
    {"UNKNOWN_DIRECTIVE", "An @word that looks like a keyword is read as a character directive."},
    {"SPEAKER_TYPO", "A speaker with a single line has a name close to a known speaker."},
    {"DUPLICATE_EPISODE", "Two sources define the same episode id."},
    {"MISSING_TARGET", "An @next names no episode of the story."},
    {"UNREACHABLE_EPISODE", "No gate leads to the episode from the start episode."},
    {"SILENT_LOOP", "Gates loop through episodes that never wait for the reader."},
    {"OTHER_EPISODE_CHOICE", "A condition reads a choice made only in other episodes."},
    {"MISSING_ASSET", "The asset mapping lacks a handle that the source uses."},
}};

}  // namespace

std::string_view RuleSummary(std::string_view code) {
  for (const Rule& rule : kRules) {
    // The comparison is exact and heeds letter case: "SYNTAX" matches the first row, "syntax"
    // none.
    if (rule.Code == code) return rule.Summary;
  }
  // A code without a row is not an error; the caller can tell it by the empty view, as every row
  // has a summary that is not empty.
  return {};
}

}  // namespace check

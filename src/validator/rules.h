// The fixed rule tables of the language: the accepted texts for each
// checked field, and the pattern for author-chosen names.
//
// Every table is compared exactly (case-sensitive), so "SAN" is not the
// reserved "san" and "Fade" is not the transition "fade".
#pragma once

#include <array>
#include <string_view>

#include "ast/keywords.h"

namespace validator {

// The tables the parser enforces too live with the tree.
using ast::Contains;
using ast::kValidBubbleTypes;
using ast::kValidCheckResults;
using ast::kValidChoiceResults;
using ast::kValidEndTypes;
using ast::kValidRarities;
using ast::kValidSignalKinds;
using ast::kValidTrickTypes;

inline constexpr std::array<std::string_view, 4> kValidTransitions = {"fade", "cut", "slow",
                                                                      "dissolve"};
inline constexpr std::array<std::string_view, 6> kValidComparisonOps = {">=", "<=", ">",
                                                                        "<",  "==", "!="};
inline constexpr std::array<std::string_view, 5> kValidOperandKinds = {"literal", "affection",
                                                                       "value", "max", "min"};
inline constexpr std::array<std::string_view, 2> kValidCompoundOps = {"&&", "||"};

// Language keywords and the names of engine-managed values; an author
// signal with one of these names would shadow or collide with them.
inline constexpr std::array<std::string_view, 35> kReservedKeywords = {"set",
                                                                       "bubble",
                                                                       "from",
                                                                       "to",
                                                                       "stop",
                                                                       "if",
                                                                       "else",
                                                                       "next",
                                                                       "end",
                                                                       "gate",
                                                                       "episode",
                                                                       "choice",
                                                                       "option",
                                                                       "check",
                                                                       "pause",
                                                                       "brave",
                                                                       "safe",
                                                                       "complete",
                                                                       "to_be_continued",
                                                                       "bad_ending",
                                                                       "MAX",
                                                                       "MIN",
                                                                       "success",
                                                                       "fail",
                                                                       "any",
                                                                       "san",
                                                                       "cha",
                                                                       "atk",
                                                                       "hp",
                                                                       "xp",
                                                                       "dex",
                                                                       "int",
                                                                       "str",
                                                                       "wis",
                                                                       "con"};

// Signal names, mark events and flag conditions: SCREAMING_SNAKE_CASE,
// "^[A-Z][A-Z0-9_]*$" over the whole text.
[[nodiscard]] bool IsValidAuthorSignalName(std::string_view name);

// Achievement ids follow the same pattern as signal names.
[[nodiscard]] bool IsValidAchievementID(std::string_view id);

}  // namespace validator

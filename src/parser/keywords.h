// The parser's keyword tables: fixed sets, compared exactly and
// case-sensitively.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace parser {

// The size must match the number of words listed: a larger one would fill the rest with empty
// views, and Contains would then accept an empty word.
inline constexpr std::array<std::string_view, 9> kValidBubbleTypes = {
    "anger", "sweat", "heart", "question", "exclaim", "idea", "music", "doom", "ellipsis"};
inline constexpr std::array<std::string_view, 6> kValidTrickTypes = {"tap",   "hold",  "swipe",
                                                                     "shake", "swing", "tilt"};
inline constexpr std::array<std::string_view, 2> kValidSignalKinds = {"mark", "int"};
inline constexpr std::array<std::string_view, 4> kValidRarities = {"uncommon", "rare", "epic",
                                                                   "legendary"};
inline constexpr std::array<std::string_view, 3> kValidEndTypes = {"complete", "to_be_continued",
                                                                   "bad_ending"};

template <std::size_t N>
bool Contains(const std::array<std::string_view, N>& table, std::string_view word) {
  // Scans from the front and compares whole words, which is enough for tables of at most nine
  // entries. N comes from the table, so tables of different sizes share this code; "Rare" and
  // "rar" both miss "rare".
  return std::find(table.begin(), table.end(), word) != table.end();
}

}  // namespace parser
